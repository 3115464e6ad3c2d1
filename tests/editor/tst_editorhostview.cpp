// SPDX-License-Identifier: GPL-3.0-or-later
// The editor host with a real page view: stamp views follow page, zoom,
// scroll and size; drags come back as page rectangles; input on empty parts
// of the overlay reaches the page view; a drag on a rotated page, exported,
// lands where it was shown.
#include "StampViewDriver.h"
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"
#include "document/PDFExporter.h"
#include "editor/EditorHostView.h"
#include "editor/EditorOverlayView.h"
#include "editor/InteractiveStampView.h"
#include "platform/ImageCodec.h"
#include "platform/PageGeometry.h"
#include "platform/PdfDocument.h"
#include "view/PdfPageView.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>

using namespace markwell;
using namespace markwell::test;

namespace {

StampItem makeStamp(qint64 page, QRectF rect, double aspect = 2.0, unsigned rgb = 0xff0000)
{
    return StampItem(page, rect, aspect, makePng(20, 10, false, rgb));
}

// Four quadrants (y down): red top-left, green top-right, blue bottom-left,
// yellow bottom-right, so a turned or mirrored stamp shows.
QByteArray quadrantPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, Qt::red);
    p.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    p.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::yellow);
    p.end();
    return encodePng(image).value();
}

bool isIntegral(const QRectF& r)
{
    for (const double v : { r.left(), r.top(), r.right(), r.bottom() }) {
        if (v != std::floor(v))
            return false;
    }
    return true;
}

bool isColor(QColor c, QColor want)
{
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40
        && std::abs(c.blue() - want.blue()) < 40;
}

// Counts mouse presses and wheel events the viewport gets.
class InputCounter : public QObject {
public:
    int presses = 0;
    int wheels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        if (event->type() == QEvent::Wheel)
            ++wheels;
        return false;
    }
};

// A shown host reading its own model, with callbacks recorded.
struct Host {
    Host()
    {
        host.resize(640, 480);
        host.setModel(&model);
        QObject::connect(&host, &EditorHostView::stampChanged, [this](const StampItem& s, StampRectChange c) {
            changed.append(s);
            changes.append(c);
        });
        QObject::connect(
            &host, &EditorHostView::stampSelected, [this](const std::optional<QUuid>& id) { selected.append(id); });
        pageReports = QObject::connect(&host, &EditorHostView::pageChanged, [this](qint64 i) { pages.append(i); });
        host.show();
    }
    PdfPageView* pdf() const { return host.pdfView(); }
    QRectF expectedFrame(const StampItem& s) const { return integralRect(pdf()->convertRectFromPage(s.rect)); }
    void clear()
    {
        changed.clear();
        changes.clear();
        selected.clear();
        pages.clear();
    }

    PlacementModel model;
    EditorHostView host;
    QList<StampItem> changed;
    QList<StampRectChange> changes;
    QList<std::optional<QUuid>> selected;
    QList<qint64> pages;
    QMetaObject::Connection pageReports;
};

} // namespace

class TestEditorHostView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noDocumentShowsNoStamps();
    void documentChangesByIdentityOnly();
    void framesFollowTheConversion_data();
    void framesFollowTheConversion();
    void pageChangesShowOnlyThatPagesStamps();
    void displayPageIgnoresWhatIsNotAnotherPage();
    void dragReportsPageRect();
    void draggedViewKeepsItsFrame();
    void clampsAtOverlayEdges();
    void selectionMarks();
    void modelChangesReachOnlyTheirViews();
    void clickWithoutDragReportsNoChange();
    void emptyOverlayPassesInputToPageView();
    void rotatedPageStampIsUprightWithScreenAspect();
    void rotatedDragLandsWhereShownAfterExport();
    void aHeldKeyIsOneGesture_data();
    void aHeldKeyIsOneGesture();
    void aViewUnderAGestureKeepsItsFrameUntilTheModelAnswers_data();
    void aViewUnderAGestureKeepsItsFrameUntilTheModelAnswers();
    void aHandleTurnKeepsTheStampOnThePage_data();
    void aHandleTurnKeepsTheStampOnThePage();

private:
    QTemporaryDir m_dir;
    std::shared_ptr<PdfDocument> m_doc;
};

void TestEditorHostView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QList<FixturePage> pages;
    pages << FixturePage {};
    pages << FixturePage {};
    pages << FixturePage { QRectF(100, 200, 600, 800), QRectF(150, 260, 500, 680), 90 };
    pages << FixturePage { QRectF(-50, -50, 400, 300), std::nullopt, 180 };
    pages << FixturePage { QRectF(0, 0, 500, 400), std::nullopt, 270 };
    const QString path = writeFixturePdf(m_dir.path(), pages);
    QVERIFY(!path.isEmpty());
    m_doc = test::openPdf(path);
    QVERIFY(m_doc);
    QCOMPARE(m_doc->pageCount(), 5);
}

void TestEditorHostView::noDocumentShowsNoStamps()
{
    Host h;
    StampPageMap map;
    map[0] = { makeStamp(0, { 10, 10, 100, 50 }) };
    h.model.resetStampsByPage(map);
    QCOMPARE(h.host.stampViewCount(), 0);
    h.host.displayPage(0);
    QVERIFY(h.pages.isEmpty());
}

void TestEditorHostView::documentChangesByIdentityOnly()
{
    Host h;
    h.host.setDocument(m_doc);
    QCOMPARE(h.pages, QList<qint64> { 0 });
    h.host.displayPage(2);
    h.clear();
    h.host.setDocument(m_doc);
    QVERIFY(h.pages.isEmpty());
    QCOMPARE(h.pdf()->currentPageIndex(), 2);

    // Another object for the same file counts as another document.
    auto other = test::openPdf(m_doc->filePath());
    h.host.setDocument(other);
    QCOMPARE(h.pages, QList<qint64> { 0 });
    QCOMPARE(h.pdf()->currentPageIndex(), 0);

    h.clear();
    h.host.setDocument(nullptr);
    QCOMPARE(h.host.stampViewCount(), 0);
    QVERIFY(h.pages.isEmpty());
}

void TestEditorHostView::framesFollowTheConversion_data()
{
    QTest::addColumn<qint64>("page");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("plain page") << qint64(0) << QRectF(100, 500, 120, 60);
    QTest::newRow("rotated 90, cropped, off origin") << qint64(2) << QRectF(300, 400, 40, 120);
    QTest::newRow("rotated 180, negative origin") << qint64(3) << QRectF(-20, 0, 80, 40);
    QTest::newRow("rotated 270") << qint64(4) << QRectF(200, 100, 40, 80);
}

// Whatever moves the page on screen moves the stamps with it, to whole pixels.
void TestEditorHostView::framesFollowTheConversion()
{
    QFETCH(qint64, page);
    QFETCH(QRectF, rect);
    Host h;
    h.host.setDocument(m_doc);
    const StampItem stamp = makeStamp(page, rect);
    StampPageMap map;
    map[page] = { stamp };
    h.model.resetStampsByPage(map);
    h.host.displayPage(page);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));

    InteractiveStampView* view = h.host.stampView(stamp.id());
    QVERIFY(view);
    auto check = [&](const char* when) {
        const QRectF frame = view->frameInParent();
        if (frame != h.expectedFrame(stamp) || !isIntegral(frame))
            QFAIL(qPrintable(QStringLiteral("%1: frame %2,%3 %4x%5")
                                 .arg(when)
                                 .arg(frame.x())
                                 .arg(frame.y())
                                 .arg(frame.width())
                                 .arg(frame.height())));
        QCOMPARE(h.host.overlay()->geometry(), h.pdf()->viewport()->rect());
    };
    check("fitted");
    h.host.resize(520, 700);
    QCoreApplication::processEvents();
    check("resized");
    h.pdf()->setScaleFactor(h.pdf()->scaleFactor() * 2.5);
    QCoreApplication::processEvents();
    check("zoomed");
    h.pdf()->horizontalScrollBar()->setValue(h.pdf()->horizontalScrollBar()->maximum() / 3);
    h.pdf()->verticalScrollBar()->setValue(h.pdf()->verticalScrollBar()->maximum() / 2);
    check("scrolled");
    h.pdf()->resetZoom();
    QCoreApplication::processEvents();
    check("back to fit");
}

void TestEditorHostView::pageChangesShowOnlyThatPagesStamps()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem a = makeStamp(0, { 50, 50, 100, 50 });
    const StampItem b = makeStamp(0, { 200, 300, 100, 50 });
    const StampItem c = makeStamp(1, { 60, 60, 100, 50 });
    StampPageMap map;
    map[0] = { a, b };
    map[1] = { c };
    map[3] = {};
    h.model.resetStampsByPage(map);
    QCOMPARE(h.host.stampViewCount(), 2);
    QVERIFY(h.host.stampView(a.id()) && h.host.stampView(b.id()));
    // Later placements lie above earlier ones.
    const QObjectList& order = h.host.overlay()->children();
    QVERIFY(order.indexOf(h.host.stampView(b.id())) > order.indexOf(h.host.stampView(a.id())));

    h.clear();
    h.host.displayPage(1);
    QCOMPARE(h.pages, QList<qint64> { 1 });
    QCOMPARE(h.host.stampViewCount(), 1);
    QVERIFY(h.host.stampView(c.id()));
    QVERIFY(!h.host.stampView(a.id()));

    // The page view's own navigation is reported too, after the overlay
    // already shows the new page.
    h.clear();
    qsizetype viewsWhenReported = -1;
    QObject::disconnect(h.pageReports);
    QObject::connect(&h.host, &EditorHostView::pageChanged, [&](qint64 i) {
        h.pages.append(i);
        viewsWhenReported = h.host.stampViewCount();
    });
    h.pdf()->goToPage(0);
    QCOMPARE(h.pages, QList<qint64> { 0 });
    QCOMPARE(viewsWhenReported, 2);

    // An empty list and a missing key both show nothing.
    h.host.displayPage(3);
    QCOMPARE(h.host.stampViewCount(), 0);
    h.host.displayPage(2);
    QCOMPARE(h.host.stampViewCount(), 0);

    // A placement added on the shown page gets a view on top.
    const StampItem d = makeStamp(2, { 300, 400, 40, 80 });
    map[2] = { d };
    h.model.resetStampsByPage(map);
    QCOMPARE(h.host.stampViewCount(), 1);
    QVERIFY(h.host.stampView(d.id())->isVisible());
}

void TestEditorHostView::displayPageIgnoresWhatIsNotAnotherPage()
{
    Host h;
    h.host.setDocument(m_doc);
    h.host.displayPage(1);
    h.clear();
    for (const qint64 index : { qint64(-1), m_doc->pageCount(), qint64(1) })
        h.host.displayPage(index);
    QVERIFY(h.pages.isEmpty());
    QCOMPARE(h.pdf()->currentPageIndex(), 1);
}

void TestEditorHostView::dragReportsPageRect()
{
    Host h;
    h.host.setDocument(m_doc);
    StampItem stamp = makeStamp(0, { 100, 500, 120, 60 });
    stamp.presetID = QUuid::createUuid();
    StampPageMap map;
    map[0] = { makeStamp(0, { 10, 10, 50, 25 }), stamp };
    h.model.resetStampsByPage(map);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* view = h.host.stampView(stamp.id());
    const QRectF start = view->frameInParent();

    press(view, start.center());
    dragTo(view, start.center() + QPointF(30, -20));
    release(view, start.center() + QPointF(30, -20));

    QCOMPARE(h.selected, QList<std::optional<QUuid>> { stamp.id() });
    QCOMPARE(h.changed.size(), 2);
    const QRectF frame = view->frameInParent();
    QCOMPARE(frame, start.translated(30, -20));
    for (const StampItem& reported : std::as_const(h.changed)) {
        StampItem expected = stamp;
        expected.rect = h.pdf()->convertRectToPage(frame);
        QCOMPARE(reported, expected);
    }
    // The host never writes the model itself.
    QCOMPARE(h.model.stampsByPage().at(0).at(1).rect, stamp.rect);
    // One gesture, a move.
    QCOMPARE(h.changes.at(0).gesture, h.changes.at(1).gesture);
    QVERIFY(h.changes.at(0).gesture != 0);
    QVERIFY(h.changes.at(0).kind == StampRectChange::Kind::Move);
}

void TestEditorHostView::draggedViewKeepsItsFrame()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem dragged = makeStamp(0, { 100, 500, 120, 60 });
    const StampItem other = makeStamp(0, { 300, 200, 120, 60 });
    StampPageMap map;
    map[0] = { dragged, other };
    h.model.resetStampsByPage(map);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* view = h.host.stampView(dragged.id());
    const QRectF start = view->frameInParent();
    press(view, start.center());
    dragTo(view, start.center() + QPointF(40, 10));
    const QRectF during = view->frameInParent();

    // The workspace answers with the stored rectangle of the step before and
    // a new image; the view keeps the drag's frame but takes the record.
    StampItem stale = dragged;
    stale.rect.translate(5, 5);
    stale.imageData = makePng(20, 10, false, 0x00ff00);
    StampItem moved = other;
    moved.rect.translate(-50, 0);
    map[0] = { stale, moved };
    h.model.resetStampsByPage(map);
    QCOMPARE(view->frameInParent(), during);
    QCOMPARE(view->stamp(), stale);
    QCOMPARE(h.host.stampView(other.id())->frameInParent(), h.expectedFrame(moved));
    QVERIFY(h.host.stampView(dragged.id()) == view);

    release(view, start.center() + QPointF(40, 10));
    StampItem stored = dragged;
    stored.rect = h.changed.last().rect;
    map[0] = { stored, moved };
    h.model.resetStampsByPage(map);
    QCOMPARE(view->frameInParent(), during);
    QCOMPARE(view->frameInParent(), h.expectedFrame(stored));
}

void TestEditorHostView::clampsAtOverlayEdges()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem stamp = makeStamp(0, { 100, 500, 120, 60 });
    StampPageMap map;
    map[0] = { stamp };
    h.model.resetStampsByPage(map);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* view = h.host.stampView(stamp.id());
    const QRectF start = view->frameInParent();
    const QSizeF overlay = h.host.overlay()->size();

    press(view, start.center());
    dragTo(view, start.center() + QPointF(5000, 5000));
    QCOMPARE(view->frameInParent().right(), overlay.width());
    QCOMPARE(view->frameInParent().bottom(), overlay.height()); // y up: bottom() is the top edge
    dragTo(view, start.center() + QPointF(-5000, -5000));
    QCOMPARE(view->frameInParent().topLeft(), QPointF(0, 0));
    QCOMPARE(view->frameInParent().size(), start.size());
    release(view, start.center() + QPointF(-5000, -5000));
    // The area around the page counts: the stored rectangle leaves the page.
    const QRectF page = h.changed.last().rect;
    QVERIFY(!m_doc->page(0)->mediaBox().contains(page));
}

void TestEditorHostView::selectionMarks()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem a = makeStamp(0, { 50, 50, 100, 50 });
    const StampItem b = makeStamp(0, { 200, 300, 100, 50 });
    StampPageMap map;
    map[0] = { a, b };
    h.model.setSelectedStampID(b.id());
    h.model.resetStampsByPage(map);
    QVERIFY(!h.host.stampView(a.id())->isSelectedStamp());
    QVERIFY(h.host.stampView(b.id())->isSelectedStamp());
    h.model.setSelectedStampID(a.id());
    QVERIFY(h.host.stampView(a.id())->isSelectedStamp());
    QVERIFY(!h.host.stampView(b.id())->isSelectedStamp());
    h.model.setSelectedStampID(std::nullopt);
    QVERIFY(!h.host.stampView(a.id())->isSelectedStamp());
}

// A change of one placement touches its view only; a page's list coming or
// going re-synchronises only while that page is shown.
void TestEditorHostView::modelChangesReachOnlyTheirViews()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem a = makeStamp(0, { 50, 50, 100, 50 });
    const StampItem b = makeStamp(0, { 200, 300, 100, 50 });
    const StampItem c = makeStamp(1, { 60, 60, 100, 50 });
    StampPageMap map;
    map[0] = { a, b };
    map[1] = { c };
    h.model.resetStampsByPage(map);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* viewA = h.host.stampView(a.id());
    InteractiveStampView* viewB = h.host.stampView(b.id());
    const QRectF frameB = viewB->frameInParent();

    QVERIFY(h.model.setStampRect(0, a.id(), { 300, 400, 100, 50 }));
    QCOMPARE(viewA->frameInParent(), h.expectedFrame(*h.model.findStamp(0, a.id())));
    QCOMPARE(viewB->frameInParent(), frameB);
    QCOMPARE(h.host.stampView(a.id()), viewA);

    // Another page's change makes no view.
    QVERIFY(h.model.setStampRect(1, c.id(), { 10, 10, 100, 50 }));
    h.model.setPageStamps(1, std::nullopt);
    QCOMPARE(h.host.stampViewCount(), 2);

    // The shown page's list: views go and come with it.
    h.model.setPageStamps(0, QList<StampItem> { b });
    QCOMPARE(h.host.stampViewCount(), 1);
    QCOMPARE(h.host.stampView(b.id()), viewB);
    h.model.setSelectedStampID(b.id());
    QVERIFY(viewB->isSelectedStamp());
    h.model.setPageStamps(0, std::nullopt);
    QCOMPARE(h.host.stampViewCount(), 0);
    QVERIFY(h.changed.isEmpty());
}

// A plain click selects; it moved nothing, so nothing is reported to store.
void TestEditorHostView::clickWithoutDragReportsNoChange()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem stamp = makeStamp(0, { 100.3, 500.7, 120.1, 60.05 });
    StampPageMap map;
    map[0] = { stamp };
    h.model.resetStampsByPage(map);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* view = h.host.stampView(stamp.id());
    press(view, view->frameInParent().center());
    release(view, view->frameInParent().center());
    QCOMPARE(h.selected, QList<std::optional<QUuid>> { stamp.id() });
    QVERIFY(h.changed.isEmpty());

    // The next press is another gesture.
    press(view, view->frameInParent().center());
    dragTo(view, view->frameInParent().center() + QPointF(3, 0));
    release(view, view->frameInParent().center());
    QCOMPARE(h.changed.size(), 2);
    QVERIFY(h.changes.at(0).gesture == h.changes.at(1).gesture);
    QCOMPARE(h.changes.at(0).gesture, view->gesture());
}

// Input goes through the window as a user's would: the stamp under the
// pointer takes it, empty overlay parts hand it to the page view.
void TestEditorHostView::emptyOverlayPassesInputToPageView()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem lower = makeStamp(0, { 100, 500, 120, 60 });
    const StampItem upper = makeStamp(0, { 160, 520, 120, 60 });
    StampPageMap map;
    map[0] = { lower, upper };
    h.model.resetStampsByPage(map);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InputCounter counter;
    h.pdf()->viewport()->installEventFilter(&counter);
    QWindow* window = h.host.window()->windowHandle();
    auto windowPoint = [&](const QPointF& overlayUp) {
        const QPoint local = flipY(overlayUp, h.host.overlay()->height()).toPoint();
        return h.host.overlay()->mapTo(h.host.window(), local);
    };

    QTest::mouseClick(window, Qt::LeftButton, {}, windowPoint(QPointF(5, 5)));
    QCOMPARE(counter.presses, 1);
    QVERIFY(h.selected.isEmpty());

    // Where the two overlap, the one added later gets the click.
    const QRectF overlap
        = h.host.stampView(lower.id())->frameInParent().intersected(h.host.stampView(upper.id())->frameInParent());
    QVERIFY(!overlap.isEmpty());
    QTest::mouseClick(window, Qt::LeftButton, {}, windowPoint(overlap.center()));
    QCOMPARE(h.selected, QList<std::optional<QUuid>> { upper.id() });
    QCOMPARE(counter.presses, 1);

    // The press leaves the focus with the page view, whose keys work.
    QVERIFY(QTest::qWaitForWindowActive(&h.host));
    QCOMPARE(QApplication::focusWidget(), h.pdf());
    const double fitted = h.pdf()->scaleFactor();
    QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(h.pdf()->scaleFactor() > fitted);
    QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(h.pdf()->scaleFactor(), fitted);

    // Ctrl + wheel over a stamp still zooms the page, and the stamps follow.
    const double scale = h.pdf()->scaleFactor();
    InteractiveStampView* view = h.host.stampView(lower.id());
    const QPointF at = localPos(view, view->frameInParent().center());
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
        Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(view, &wheel);
    QCOMPARE(counter.wheels, 1);
    QVERIFY(h.pdf()->scaleFactor() > scale);
    QCOMPARE(view->frameInParent(), h.expectedFrame(lower));
}

// Page 2 is turned by 90°: a stamp stored 40 × 120 in page space shows
// 120 × 40 on screen, and resizing keeps the on-screen aspect ratio.
void TestEditorHostView::rotatedPageStampIsUprightWithScreenAspect()
{
    Host h;
    h.host.setDocument(m_doc);
    const StampItem stamp = makeStamp(2, { 300, 400, 40, 120 }, 3.0);
    StampPageMap map;
    map[2] = { stamp };
    h.model.resetStampsByPage(map);
    h.host.displayPage(2);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* view = h.host.stampView(stamp.id());
    const QRectF frame = view->frameInParent();
    QVERIFY2(std::abs(frame.width() / frame.height() - 3.0) < 0.15, qPrintable(QString::number(frame.width())));

    const QPointF handle(frame.right() - 4, frame.top() + 4);
    press(view, handle);
    dragTo(view, handle + QPointF(60, 0));
    release(view, handle + QPointF(60, 0));
    const QRectF resized = view->frameInParent();
    QCOMPARE(resized.width(), frame.width() + 60);
    QCOMPARE(resized.height(), std::ceil(resized.width() / 3.0));
    QCOMPARE(resized.topLeft(), frame.topLeft());
    const QRectF page = h.changed.last().rect;
    QVERIFY(std::abs(page.height() / page.width() - resized.width() / resized.height()) < 1e-9);
    QVERIFY(h.changes.last().kind == StampRectChange::Kind::Resize);
}

void TestEditorHostView::rotatedDragLandsWhereShownAfterExport()
{
    Host h;
    h.host.setDocument(m_doc);
    StampItem stamp = makeStamp(2, { 300, 400, 60, 150 }, 2.5);
    stamp.imageData = quadrantPng(100, 40);
    StampPageMap map;
    map[2] = { stamp };
    h.model.resetStampsByPage(map);
    h.host.displayPage(2);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* view = h.host.stampView(stamp.id());
    const QRectF start = view->frameInParent();
    press(view, start.center());
    dragTo(view, start.center() + QPointF(-37, 23));
    release(view, start.center() + QPointF(-37, 23));
    const QRectF shown = view->frameInParent();
    QCOMPARE(h.changed.size(), 2);
    map[2] = { h.changed.last() };

    const QString out = m_dir.filePath(QStringLiteral("rotated-out.pdf"));
    QVERIFY(PDFExporter::save(*m_doc, map, out).ok());
    auto exported = test::openPdf(out);
    QVERIFY(exported);

    // The exported page, shown in the same place at the same size.
    h.model.resetStampsByPage({});
    h.host.setDocument(exported);
    h.host.displayPage(2);
    QCOMPARE(h.pdf()->currentPageIndex(), 2);
    QCOMPARE(h.host.stampViewCount(), 0);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = h.pdf()->viewport()->grab().toImage(), h.pdf()->isShowingSharpPage()), 20000);
    const double dpr = shot.devicePixelRatio();
    const QRectF px = flipY(shown, h.pdf()->viewport()->height());
    auto colourAt = [&](double fx, double fy) {
        return shot.pixelColor(
            QPointF((px.left() + fx * px.width()) * dpr, (px.top() + fy * px.height()) * dpr).toPoint());
    };
    // Quadrants upright, as the stamp view showed them.
    QVERIFY2(isColor(colourAt(0.25, 0.25), Qt::red), qPrintable(colourAt(0.25, 0.25).name()));
    QVERIFY2(isColor(colourAt(0.75, 0.25), Qt::green), qPrintable(colourAt(0.75, 0.25).name()));
    QVERIFY2(isColor(colourAt(0.25, 0.75), Qt::blue), qPrintable(colourAt(0.25, 0.75).name()));
    QVERIFY2(isColor(colourAt(0.75, 0.75), Qt::yellow), qPrintable(colourAt(0.75, 0.75).name()));
    // Just outside the shown frame is page.
    const QColor white(Qt::white);
    QVERIFY2(isColor(shot.pixelColor(QPointF((px.left() - 3) * dpr, px.center().y() * dpr).toPoint()), white),
        "left of the stamp is page");
    QVERIFY2(isColor(shot.pixelColor(QPointF((px.right() + 3) * dpr, px.center().y() * dpr).toPoint()), white),
        "right of the stamp is page");
    QVERIFY2(isColor(shot.pixelColor(QPointF(px.center().x() * dpr, (px.top() - 3) * dpr).toPoint()), white),
        "above the stamp is page");
    QVERIFY2(isColor(shot.pixelColor(QPointF(px.center().x() * dpr, (px.bottom() + 3) * dpr).toPoint()), white),
        "below the stamp is page");
}

// A held arrow key moves the stamp as one gesture from its press to its
// release, whether or not the X server flags the repeats in between.
void TestEditorHostView::aHeldKeyIsOneGesture_data()
{
    QTest::addColumn<bool>("repeatsFlagged");
    QTest::addColumn<bool>("releasesBetween"); // a release before each repeat, as some servers send
    QTest::newRow("unflagged presses") << false << false;
    QTest::newRow("flagged presses") << true << false;
    QTest::newRow("flagged release and press pairs") << true << true;
}

void TestEditorHostView::aHeldKeyIsOneGesture()
{
    QFETCH(bool, repeatsFlagged);
    QFETCH(bool, releasesBetween);
    Host h;
    h.host.setDocument(m_doc);
    const StampItem stamp = makeStamp(0, { 200, 300, 100, 50 });
    h.model.resetStampsByPage({ { 0, { stamp } } });
    h.model.setSelectedStampID(stamp.id());
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    const auto send = [&](QEvent::Type type, Qt::Key key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(h.pdf(), &event);
    };

    send(QEvent::KeyPress, Qt::Key_Right, false);
    for (int i = 0; i < 4; ++i) {
        if (releasesBetween)
            send(QEvent::KeyRelease, Qt::Key_Right, true);
        send(QEvent::KeyPress, Qt::Key_Right, repeatsFlagged);
    }
    send(QEvent::KeyRelease, Qt::Key_Right, false);
    QCOMPARE(h.changes.size(), 5);
    for (const StampRectChange& change : std::as_const(h.changes)) {
        QVERIFY(change.gesture != 0);
        QCOMPARE(change.gesture, h.changes.first().gesture);
    }
    QCOMPARE(h.changed.last().rect, stamp.rect.translated(5, 0));

    // The next press of the key, and another key, start gestures of their own.
    QTest::keyClick(h.pdf(), Qt::Key_Right);
    QTest::keyClick(h.pdf(), Qt::Key_Up);
    QCOMPARE(h.changes.size(), 7);
    QVERIFY(h.changes[5].gesture != h.changes[4].gesture);
    QVERIFY(h.changes[6].gesture != h.changes[5].gesture);
}

// The model answers a gesture's reports later, one by one; until it has
// answered the last, the view stays where and as turned as the gesture left
// it, whether the gesture was a drag, a turn or a run of arrow keys. A
// change no report asked for (an undo) is followed at once, and the next key
// press starts from it.
void TestEditorHostView::aViewUnderAGestureKeepsItsFrameUntilTheModelAnswers_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::newRow("drag") << QStringLiteral("drag");
    QTest::newRow("turn") << QStringLiteral("turn");
    QTest::newRow("arrow keys") << QStringLiteral("keys");
}

void TestEditorHostView::aViewUnderAGestureKeepsItsFrameUntilTheModelAnswers()
{
    QFETCH(QString, gesture);
    Host h;
    h.host.setDocument(m_doc);
    const StampItem stamp = makeStamp(0, { 200, 300, 100, 50 });
    h.model.resetStampsByPage({ { 0, { stamp } } });
    h.model.setSelectedStampID(stamp.id());
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    InteractiveStampView* view = h.host.stampView(stamp.id());
    const QRectF frame = view->frameInParent();

    if (gesture == QLatin1String("keys")) {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(h.pdf(), Qt::Key_Right, Qt::ShiftModifier);
    } else {
        // A drag starts left of the turn handle, which a low stamp has at
        // its centre.
        const QPointF at = gesture == QLatin1String("turn")
            ? frame.topLeft() + turnHandleCentre(QRectF(QPointF(0, 0), frame.size()))
            : QPointF(frame.left() + frame.width() / 4, frame.center().y());
        press(view, at);
        for (int i = 1; i <= 3; ++i)
            dragTo(view, at + QPointF(10 * i, 10 * i));
        release(view, at + QPointF(30, 30));
    }
    QVERIFY(h.changed.size() >= 3);
    const StampItem last = h.changed.last();
    QVERIFY(last.rect != stamp.rect || last.look.rotation != stamp.look.rotation);
    const QRectF shown = integralRect(h.pdf()->convertRectFromPage(last.rect));
    const double turned = view->angle();
    QCOMPARE(turned != 0, gesture == QLatin1String("turn"));
    QCOMPARE(view->frameInParent(), shown);

    // The answers come in order, as the workspace stores them; none pulls
    // the view back.
    for (const StampItem& reported : std::as_const(h.changed)) {
        QVERIFY(h.model.setStampFrame(0, stamp.id(), reported.rect, normalizedLook(reported.look)));
        QCOMPARE(view->frameInParent(), shown);
        QCOMPARE(view->angle(), turned);
    }

    // Answered: the next change is someone else's, and the view follows it.
    QVERIFY(h.model.setStampFrame(0, stamp.id(), stamp.rect, stamp.look));
    QCOMPARE(view->frameInParent(), h.expectedFrame(stamp));
    QCOMPARE(view->angle(), stamp.look.rotation);
    h.clear();
    QTest::keyClick(h.pdf(), Qt::Key_Right);
    QCOMPARE(h.changed.size(), 1);
    QCOMPARE(h.changed.first().rect, stamp.rect.translated(1, 0));
}

void TestEditorHostView::aHandleTurnKeepsTheStampOnThePage_data()
{
    QTest::addColumn<qint64>("page");
    QTest::addColumn<bool>("topRight"); // else bottom-left
    QTest::addColumn<double>("beside"); // how far the upright stamp reaches beyond the right edge
    QTest::newRow("plain page, top right") << qint64(0) << true << 0.0;
    QTest::newRow("plain page, bottom left") << qint64(0) << false << 0.0;
    QTest::newRow("rotated 90, cropped, top right") << qint64(2) << true << 0.0;
    QTest::newRow("rotated 270, bottom left") << qint64(4) << false << 0.0;
    QTest::newRow("already beside the page") << qint64(0) << true << 30.0;
}

// Zoomed out, the overlay reaches beyond the page on every side. A stamp in
// a page corner turned by 45° with the handle would stick out there; it
// ends with its turned box on the page instead, as a turn by key does. One
// the user put partly beside the page is neither pulled in nor pushed out.
void TestEditorHostView::aHandleTurnKeepsTheStampOnThePage()
{
    QFETCH(qint64, page);
    QFETCH(bool, topRight);
    QFETCH(double, beside);
    const PageGeometry geometry = m_doc->page(page)->geometry;
    const QRectF visible(QPointF(0, 0), displaySize(geometry));
    const QSizeF size(100, 80);
    // Display space is y up: the top right corner is at the largest x and y.
    const QPointF lowCorner = topRight
        ? QPointF(visible.right() - size.width() - 2 + beside, visible.bottom() - size.height() - 2)
        : QPointF(2, 2);
    const QRectF shownRect(lowCorner, size);
    QVERIFY(!visible.contains(turnedBounds(shownRect, 45)));

    Host h;
    h.host.setDocument(m_doc);
    const StampItem stamp = makeStamp(page, displayRectToPage(geometry, shownRect), 1.25);
    StampPageMap map;
    map[page] = { stamp };
    h.model.resetStampsByPage(map);
    h.model.setSelectedStampID(stamp.id());
    h.host.displayPage(page);
    QVERIFY(QTest::qWaitForWindowExposed(&h.host));
    h.pdf()->setScaleFactor(h.pdf()->scaleFactor() * 0.5);
    QCoreApplication::processEvents();
    QVERIFY(QRectF(h.host.overlay()->rect()).adjusted(1, 1, -1, -1).contains(h.pdf()->pageRectInView()));

    InteractiveStampView* view = h.host.stampView(stamp.id());
    QVERIFY(view && view->isSelectedStamp());
    const QRectF frame = view->frameInParent();
    const QPointF centre = frame.center();
    const QPointF handle = frame.topLeft() + turnHandleCentre(QRectF(QPointF(0, 0), frame.size()));
    const double reach = handle.y() - centre.y();
    // 45° clockwise about the centre, y up.
    const QPointF to = centre + QPointF(reach, reach) * std::sqrt(0.5);
    press(view, handle);
    QCOMPARE(view->dragMode(), DragMode::Turn);
    dragTo(view, to);
    release(view, to);

    QVERIFY(!h.changed.isEmpty());
    const StampItem turned = h.changed.last();
    QCOMPARE(h.changes.last().kind, StampRectChange::Kind::Rotate);
    QVERIFY2(std::abs(turned.look.rotation - 45) < 1e-6, qPrintable(QString::number(turned.look.rotation)));
    const QRectF box = turnedBounds(pageRectToDisplay(geometry, turned.rect), turned.look.rotation);
    if (beside > 0) {
        // The frame on screen is rounded to whole pixels: a few points of play.
        QVERIFY2(box.right() > visible.right() + beside - 3 && box.right() < shownRect.right() + 3,
            qPrintable(QString::number(box.right() - visible.right())));
        QVERIFY(box.top() >= -1e-6 && box.bottom() <= visible.bottom() + 1e-6);
        return;
    }
    QVERIFY2(visible.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(box),
        qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                       .arg(box.x())
                       .arg(box.y())
                       .arg(box.width())
                       .arg(box.height())
                       .arg(visible.width())
                       .arg(visible.height())));
    // Moved only as far as needed: it touches the page's edge.
    QVERIFY(std::abs(box.right() - visible.right()) < 1e-6 || std::abs(box.left()) < 1e-6);
}

MARKWELL_TEST_MAIN(TestEditorHostView, QApplication)

#include "tst_editorhostview.moc"
