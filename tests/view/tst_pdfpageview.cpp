// SPDX-License-Identifier: GPL-3.0-or-later
// The page view widget driven headless: where a page's content lands on
// screen, navigation, zoom and the synchronous notifications.
#include "view/PdfPageView.h"

#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"
#include "platform/PdfRenderer.h"
#include "platform/RawPdf.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>

using namespace markwell;
using namespace markwell::test;

namespace {

const QRectF kMedia(100, 200, 600, 800);
const QRectF kCrop(150, 260, 500, 680);
const QRectF kRed(170, 280, 120, 60); // near the crop box's lower-left corner
const QRectF kBlue(500, 800, 90, 100); // near its upper-right corner

// Four pages of different shapes; the first is rotated, cropped and offset.
std::shared_ptr<PdfDocument> makeDocument()
{
    QList<RawPage> pages;
    pages << RawPage { kMedia, kCrop, 90, { { kRed, Qt::red }, { kBlue, Qt::blue } } };
    pages << RawPage { { 0, 0, 612, 792 }, std::nullopt, 0, { { { 100, 100, 50, 50 }, Qt::red } } };
    pages << RawPage { { 0, 0, 792, 612 }, std::nullopt, 0, {} };
    pages << RawPage { { -50, -50, 400, 400 }, std::nullopt, 180, {} };
    return test::openPdfData(rawPdf(pages), QStringLiteral("view.pdf"));
}

bool isColor(QRgb c, QColor want)
{
    return std::abs(qRed(c) - want.red()) < 40 && std::abs(qGreen(c) - want.green()) < 40
        && std::abs(qBlue(c) - want.blue()) < 40;
}

// View space (y up) to viewport pixels (y down).
QRect toViewport(const PdfPageView& view, const QRectF& v)
{
    return QRectF(v.x(), view.viewport()->height() - v.y() - v.height(), v.width(), v.height()).toRect();
}

void sendWheel(
    PdfPageView& view, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPointF at = QPointF(50, 50))
{
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Freezes the view's render worker once it runs: it answers nothing from
// then on, as poppler on a page it never finishes.
qint64 stallWorker(const PdfPageView& view)
{
    if (!QTest::qWaitFor([&] { return view.renderer().workerProcessId() > 0; }, 20000))
        return 0;
    const qint64 pid = view.renderer().workerProcessId();
    ::kill(pid_t(pid), SIGSTOP);
    return pid;
}

// Whether the page's visible part shows anything but white (text, say).
bool pageShowsMarks(PdfPageView& view)
{
    const QImage shot = view.viewport()->grab().toImage();
    const QRect page = toViewport(view, view.pageRectInView()).adjusted(3, 3, -3, -3).intersected(shot.rect());
    for (int y = page.top(); y <= page.bottom(); ++y)
        for (int x = page.left(); x <= page.right(); ++x)
            if (!isColor(shot.pixel(x, y), Qt::white))
                return true;
    return false;
}

struct Spies {
    explicit Spies(PdfPageView& view)
        : page(&view, &PdfPageView::pageChanged)
        , scale(&view, &PdfPageView::scaleChanged)
        , geometry(&view, &PdfPageView::viewGeometryChanged)
    {
    }
    void clear()
    {
        page.clear();
        scale.clear();
        geometry.clear();
    }
    QSignalSpy page, scale, geometry;
};

} // namespace

class TestPdfPageView : public QObject {
    Q_OBJECT
private slots:
    void contentLandsWhereConversionSays_data();
    void contentLandsWhereConversionSays();
    void documentAndPageNavigation();
    void resizeRefitsAndAnnouncesAtOnce();
    void zoomAndBackToFit();
    void pageInLargeUnitsFitsAndZooms();
    void ctrlWheelZoomsAroundTheMouse();
    void wheelPastTheEdgeTurnsPages();
    void neighboursAreRenderedAhead();
    void standInWhileRendering();
    void paintsEveryPixelOfTheViewport_data();
    void paintsEveryPixelOfTheViewport();
    void slowPageSaysItIsBeingRendered();
    void pageOverBudgetSaysSo();
};

void TestPdfPageView::contentLandsWhereConversionSays_data()
{
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("fitted") << false;
    QTest::newRow("zoomed and scrolled") << true;
}

void TestPdfPageView::contentLandsWhereConversionSays()
{
    QFETCH(bool, zoomed);
    auto doc = makeDocument();
    QVERIFY(doc);
    PdfPageView view;
    view.resize(500, 420);
    view.setDocument(doc);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (zoomed) {
        // Both fills stay partly in sight; the scroll bars cover some of the viewport.
        view.setScaleFactor(0.8);
        QCoreApplication::processEvents();
        QVERIFY(view.horizontalScrollBar()->maximum() > 30 && view.verticalScrollBar()->maximum() > 0);
        view.horizontalScrollBar()->setValue(30);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    }
    QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage(), 20000);

    const QImage shot = view.viewport()->grab().toImage();
    QVERIFY(view.isShowingSharpPage());
    for (const auto& [rect, color] : { std::pair { kRed, QColor(Qt::red) }, std::pair { kBlue, QColor(Qt::blue) } }) {
        const QRectF viewRect = view.convertRectFromPage(rect);
        QVERIFY(viewRect.isValid());
        const QRect px = toViewport(view, viewRect);
        const QRect inner = px.adjusted(2, 2, -2, -2);
        const QRect visible = inner.intersected(shot.rect());
        QVERIFY2(!visible.isEmpty(), "the fill should be on screen");
        for (QPoint p : { visible.topLeft(), visible.bottomRight(), visible.center() })
            QVERIFY2(isColor(shot.pixel(p), color), qPrintable(QStringLiteral("pixel %1,%2").arg(p.x()).arg(p.y())));
        for (QPoint p : { QPoint(px.left() - 2, px.center().y()), QPoint(px.right() + 2, px.center().y()),
                 QPoint(px.center().x(), px.top() - 2), QPoint(px.center().x(), px.bottom() + 2) })
            if (shot.rect().contains(p))
                QVERIFY2(!isColor(shot.pixel(p), color), "the fill spills over its edge");
        QVERIFY(QRectF(view.convertRectToPage(viewRect)).toAlignedRect() == rect.toAlignedRect());
    }

    // Outside the page the view is black.
    const QRect page = toViewport(view, view.pageRectInView());
    if (page.left() > 2)
        QVERIFY(isColor(shot.pixel(0, shot.height() / 2), Qt::black));
}

void TestPdfPageView::documentAndPageNavigation()
{
    PdfPageView view;
    view.resize(300, 300);
    QVERIFY(!view.currentPage());
    QCOMPARE(view.currentPageIndex(), -1);
    QVERIFY(view.convertRectFromPage({ 0, 0, 10, 10 }).isNull());
    view.goToPage(0); // no document: nothing to do
    view.zoomIn();
    QVERIFY(view.autoScales());

    Spies spies(view);
    auto doc = makeDocument();
    view.setDocument(doc);
    QCOMPARE(spies.page.count(), 1);
    QCOMPARE(view.currentPageIndex(), 0);
    QCOMPARE(view.currentPage()->geometry, doc->page(0)->geometry);

    view.goToPage(2);
    QCOMPARE(spies.page.count(), 2); // synchronous, no event loop ran
    QCOMPARE(view.currentPageIndex(), 2);
    QCOMPARE(spies.scale.count(), 2); // a landscape page fits at another scale

    spies.clear();
    for (qint64 bad : { qint64(-1), qint64(4), qint64(2) }) // out of range, and the page already shown
        view.goToPage(bad);
    view.setDocument(doc); // the same document again
    QCOMPARE(spies.page.count(), 0);
    QCOMPARE(view.currentPageIndex(), 2);

    view.setDocument(makeDocument());
    QCOMPARE(spies.page.count(), 1);
    QCOMPARE(view.currentPageIndex(), 0);

    view.setDocument(nullptr);
    QCOMPARE(spies.page.count(), 2);
    QVERIFY(!view.currentPage());
}

void TestPdfPageView::resizeRefitsAndAnnouncesAtOnce()
{
    PdfPageView view;
    view.resize(400, 400);
    view.setDocument(makeDocument());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const double before = view.scaleFactor();
    Spies spies(view);
    view.resize(700, 800);
    QCOMPARE(spies.scale.count(), 1);
    QVERIFY(spies.geometry.count() >= 1);
    QVERIFY(view.scaleFactor() > before);
    QCOMPARE(view.scaleFactor(), fitScale(view.viewport()->size(), displaySize(view.currentPage()->geometry)));
    QVERIFY(!view.horizontalScrollBar()->isVisible() && !view.verticalScrollBar()->isVisible());

    // What a listener reads during the notification is already the new state.
    QRectF seen;
    connect(&view, &PdfPageView::scaleChanged, &view, [&] { seen = view.convertRectFromPage(kCrop); });
    view.resize(500, 500);
    QCOMPARE(seen, view.pageRectInView());
}

void TestPdfPageView::zoomAndBackToFit()
{
    PdfPageView view;
    view.resize(400, 400);
    view.setDocument(makeDocument());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const double fit = view.scaleFactor();
    QVERIFY(view.autoScales());

    Spies spies(view);
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(spies.scale.count(), 1);
    QVERIFY(!view.autoScales());
    QVERIFY(qFuzzyCompare(view.scaleFactor(), fit * kZoomStep));
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(view.verticalScrollBar()->maximum() > 0); // larger than the view: scrolls

    // Scrolling moves the page and says so, without a scale change.
    spies.clear();
    const QRectF before = view.pageRectInView();
    const int scrolledFrom = view.verticalScrollBar()->value();
    view.verticalScrollBar()->setValue(scrolledFrom + 50);
    QCOMPARE(spies.geometry.count(), 1);
    QCOMPARE(spies.scale.count(), 0);
    QCOMPARE(view.pageRectInView(), before.translated(0, 50)); // scrolling down moves the page up

    // Another page keeps the zoom; resizing does not refit.
    view.goToPage(1);
    QVERIFY(qFuzzyCompare(view.scaleFactor(), fit * std::pow(kZoomStep, 3)));
    view.resize(450, 420);
    QVERIFY(qFuzzyCompare(view.scaleFactor(), fit * std::pow(kZoomStep, 3)));

    spies.clear();
    QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(spies.scale.count(), 1);
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(spies.scale.count(), 2);
    QVERIFY(view.autoScales());
    QCOMPARE(view.scaleFactor(), fitScale(view.viewport()->size(), displaySize(view.currentPage()->geometry)));

    // Another document starts fitted at its top, whatever the last one was
    // left at.
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    QVERIFY(view.verticalScrollBar()->value() > 0);
    view.setDocument(makeDocument());
    QVERIFY(view.autoScales());
    QCOMPARE(view.scaleFactor(), fitScale(view.viewport()->size(), displaySize(view.currentPage()->geometry)));
    QCOMPARE(view.verticalScrollBar()->value(), 0);
    QCOMPARE(view.horizontalScrollBar()->value(), 0);
}

// A letter sheet measured in inches (/UserUnit 72: 8.5 × 11 units) fills the
// view like any letter page, zooms in with the keys and renders sharp.
void TestPdfPageView::pageInLargeUnitsFitsAndZooms()
{
    QTemporaryDir dir;
    FixturePage inches;
    inches.mediaBox = QRectF(0, 0, 8.5, 11);
    inches.userUnit = 72;
    const auto doc = test::openPdf(writeFixturePdf(dir.path(), { inches }));
    QVERIFY(doc);
    PdfPageView view;
    view.resize(400, 500);
    view.setDocument(doc);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRectF fitted = view.pageRectInView();
    QVERIFY2(fitted.height() >= view.viewport()->height() - 2 * kPageMargin - 1,
        qPrintable(QStringLiteral("%1 × %2").arg(fitted.width()).arg(fitted.height())));
    QTRY_VERIFY(view.isShowingSharpPage());

    const double fit = view.scaleFactor();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(qFuzzyCompare(view.scaleFactor(), fit * std::pow(kZoomStep, 3)));
    QVERIFY(view.verticalScrollBar()->maximum() > 0);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(view.scaleFactor() < fit);
    QVERIFY(view.pageRectInView().height() >= kMinShownExtent - 1e-6);
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(view.pageRectInView(), fitted);
}

void TestPdfPageView::ctrlWheelZoomsAroundTheMouse()
{
    PdfPageView view;
    view.resize(400, 400);
    view.setDocument(makeDocument());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Zoomed so that the page scrolls both ways (where it fits, it stays centred).
    view.setScaleFactor(1.5);
    QCoreApplication::processEvents();
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 3);
    const QPointF mouse(150, 120); // viewport, y down
    const QPointF mouseUp(mouse.x(), view.viewport()->height() - mouse.y());
    const QPointF underBefore = view.convertPointToPage(mouseUp);

    Spies spies(view);
    sendWheel(view, 120, Qt::ControlModifier, mouse);
    sendWheel(view, 240, Qt::ControlModifier, mouse);
    QCOMPARE(spies.scale.count(), 2);
    QVERIFY(qFuzzyCompare(view.scaleFactor(), 1.5 * std::pow(kZoomStep, 3)));
    const QPointF underAfter = view.convertPointToPage(mouseUp);
    // Whole-pixel scrolling: each of the two steps may shift by half a pixel.
    const double tolerance = 0.5 / (1.5 * kZoomStep) + 0.5 / view.scaleFactor() + 1e-9;
    QVERIFY2(std::abs(underAfter.x() - underBefore.x()) <= tolerance
            && std::abs(underAfter.y() - underBefore.y()) <= tolerance,
        qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                       .arg(underBefore.x())
                       .arg(underBefore.y())
                       .arg(underAfter.x())
                       .arg(underAfter.y())));
}

void TestPdfPageView::wheelPastTheEdgeTurnsPages()
{
    PdfPageView view;
    view.resize(400, 400);
    view.setDocument(makeDocument());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Spies spies(view);

    sendWheel(view, 120); // up on the first page: nothing before it
    QCOMPARE(view.currentPageIndex(), 0);
    sendWheel(view, -120); // a fitted page is at its bottom already
    QCOMPARE(view.currentPageIndex(), 1);
    QCOMPARE(spies.page.count(), 1);
    sendWheel(view, -60); // half a notch is not enough
    QCOMPARE(view.currentPageIndex(), 1);
    sendWheel(view, -60);
    QCOMPARE(view.currentPageIndex(), 2);

    // Zoomed in, the wheel scrolls first and turns the page only past the bottom.
    view.setScaleFactor(3);
    view.verticalScrollBar()->setValue(0);
    sendWheel(view, 120); // up from the top: back to page 1, shown from its bottom
    QCOMPARE(view.currentPageIndex(), 1);
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(0);
    sendWheel(view, -120);
    QCOMPARE(view.currentPageIndex(), 1);
    QVERIFY(view.verticalScrollBar()->value() > 0);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    sendWheel(view, -120);
    QCOMPARE(view.currentPageIndex(), 2);
    QCOMPARE(view.verticalScrollBar()->value(), 0);

    view.goToPage(3);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    spies.clear();
    sendWheel(view, -120); // past the last page: stays
    QCOMPARE(view.currentPageIndex(), 3);
    QCOMPARE(spies.page.count(), 0);
}

void TestPdfPageView::neighboursAreRenderedAhead()
{
    PdfPageView view;
    view.resize(400, 400);
    auto doc = makeDocument();
    view.setDocument(doc);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.goToPage(1);
    QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage() && view.renderer().isIdle(), 20000);

    // Both neighbours wait in the cache at the size they will be shown.
    for (qint64 index : { 0, 2 }) {
        ViewLayout layout;
        layout.viewportSize = view.viewport()->size();
        layout.displaySize = displaySize(doc->page(index)->geometry);
        layout.scale = fitScale(layout.viewportSize, layout.displaySize);
        const QSize size = renderPixelSize(layout, view.viewport()->devicePixelRatioF());
        QVERIFY2(!view.renderer().cachedImage(index, size).isNull(), qPrintable(QString::number(index)));
    }
    // Going there paints it sharp at once, without waiting for the worker.
    QSignalSpy painted(&view, &PdfPageView::pagePainted);
    view.goToPage(2);
    view.viewport()->repaint();
    QVERIFY(!painted.isEmpty());
    QCOMPARE(painted.last().at(0).toLongLong(), 2);
    QCOMPARE(painted.last().at(1).toBool(), true);
}

void TestPdfPageView::standInWhileRendering()
{
    PdfPageView view;
    view.resize(400, 400);
    view.setDocument(makeDocument());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage(), 20000);

    // A finished render reaches the view only through the event loop, so
    // paints right after a change show the stand-in.
    const QPointF onRed = QRectF(toViewport(view, view.convertRectFromPage(kRed))).center();
    sendWheel(view, 120, Qt::ControlModifier, onRed); // zooms around the red fill
    QVERIFY2(!view.isShowingSharpPage(), "nothing painted since the zoom");
    QImage shot = view.viewport()->grab().toImage();
    QVERIFY(!view.isShowingSharpPage());
    const QRect red = toViewport(view, view.convertRectFromPage(kRed)).adjusted(3, 3, -3, -3);
    QVERIFY2(isColor(shot.pixel(red.center()), Qt::red), "the last image, scaled, stands in");
    QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage(), 20000);

    view.goToPage(3); // never rendered: a white page
    QVERIFY2(!view.isShowingSharpPage(), "nothing painted since the page turned");
    shot = view.viewport()->grab().toImage();
    QVERIFY(!view.isShowingSharpPage());
    QVERIFY(isColor(shot.pixel(toViewport(view, view.pageRectInView()).center()), Qt::white));
    QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage(), 20000);
}

void TestPdfPageView::paintsEveryPixelOfTheViewport_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("page");
    // Sizes where the fitted page's edges fall between pixels.
    QTest::newRow("portrait, tall") << QSize(503, 437) << qint64(1);
    QTest::newRow("portrait, wide") << QSize(811, 389) << qint64(1);
    QTest::newRow("landscape") << QSize(417, 603) << qint64(2);
    QTest::newRow("rotated and cropped") << QSize(457, 419) << qint64(0);
}

// The viewport is opaque, so whatever its paint leaves out shows what was
// there before (an earlier frame, a moved stamp) on screen.
void TestPdfPageView::paintsEveryPixelOfTheViewport()
{
    QFETCH(QSize, size);
    QFETCH(qint64, page);
    PdfPageView view;
    view.resize(size);
    view.setDocument(makeDocument());
    view.goToPage(page);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QColor sentinel(255, 0, 255);
    const auto unpainted = [&]() -> QString {
        QImage shot(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(sentinel);
        view.viewport()->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == sentinel.rgba())
                    return QStringLiteral("pixel %1,%2 left unpainted").arg(x).arg(y);
        return {};
    };
    for (const double scale : { 0.0, 0.613 }) {
        if (scale > 0)
            view.setScaleFactor(scale);
        const QRectF onScreen = view.pageRectInView();
        const std::array edges { onScreen.left(), onScreen.right(), onScreen.top(), onScreen.bottom() };
        const bool fractional = std::ranges::any_of(edges, [](double e) { return e != std::round(e); });
        QVERIFY2(fractional, "the case should put the page's edges between pixels");
        const QString standIn = unpainted(); // before the sharp render arrives
        QVERIFY2(standIn.isEmpty(), qPrintable(standIn));
        QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage(), 20000);
        const QString sharp = unpainted();
        QVERIFY2(sharp.isEmpty(), qPrintable(sharp));
    }
}

// Shows page 0 sharp with its neighbour rendered ahead, then stalls the
// worker: the next page not seen yet never comes.
qint64 showFirstPageThenStall(PdfPageView& view)
{
    view.resize(400, 400);
    view.setDocument(makeDocument());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)
        || !QTest::qWaitFor([&] { return view.isShowingSharpPage() && view.renderer().isIdle(); }, 20000))
        return 0;
    return stallWorker(view);
}

// A blank page whose render takes longer than the delay says so, and closing
// the view does not wait for a render that never ends.
void TestPdfPageView::slowPageSaysItIsBeingRendered()
{
    auto view = std::make_unique<PdfPageView>();
    PdfRenderer::Budget budget;
    budget.time = std::chrono::hours(1);
    budget.wallTime = std::chrono::hours(1);
    view->renderer().setBudget(budget);
    view->setBusyNoticeDelay(std::chrono::hours(1));
    const qint64 stalled = showFirstPageThenStall(*view);
    QVERIFY(stalled > 0);
    view->goToPage(2);
    QTRY_COMPARE(view->renderer().renderingPage(), 2);
    QVERIFY2(view->pageNotice().isEmpty(), "too early for a notice");
    QVERIFY(!pageShowsMarks(*view));

    view->setBusyNoticeDelay(std::chrono::milliseconds(0)); // the delay is over now
    QTRY_COMPARE(view->pageNotice(), QStringLiteral("Seite wird dargestellt …"));
    QVERIFY(pageShowsMarks(*view));
    QVERIFY(!view->isShowingSharpPage());

    QPointer<PdfRenderer> renderer(&view->renderer());
    view.reset();
    QVERIFY(!renderer);
    QVERIFY(!processExists(stalled));
}

void TestPdfPageView::pageOverBudgetSaysSo()
{
    PdfPageView view;
    QVERIFY(showFirstPageThenStall(view) > 0);
    PdfRenderer::Budget budget;
    budget.wallTime = std::chrono::milliseconds(200); // a stopped worker uses no CPU time
    view.renderer().setBudget(budget);
    view.goToPage(2);
    const QString notice = QStringLiteral("Seite konnte nicht dargestellt werden: zu aufwendig.");
    QTRY_COMPARE_WITH_TIMEOUT(view.pageNotice(), notice, 20000);
    QVERIFY(pageShowsMarks(view));

    // The next page renders in a new worker; back on the failed page, the
    // notice is there at once, without another attempt.
    view.renderer().setBudget(PdfRenderer::Budget {});
    view.goToPage(3);
    QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage(), 20000);
    QVERIFY(view.pageNotice().isEmpty());
    view.goToPage(2);
    QCOMPARE(view.pageNotice(), notice);
    QCOMPARE(view.renderer().renderingPage(), -1);

    // Only when asked: "Erneut versuchen" tries it again.
    QPointer<QPushButton> retry = view.retryButton();
    QVERIFY(retry);
    QCOMPARE(retry->text(), QStringLiteral("Erneut versuchen"));
    QVERIFY(view.viewport()->rect().contains(retry->geometry()));
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view.isShowingSharpPage(), 20000);
    QVERIFY(view.pageNotice().isEmpty());
    QVERIFY(!view.retryButton());
}

MARKWELL_TEST_MAIN(TestPdfPageView, QApplication)
#include "tst_pdfpageview.moc"
