// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge between the editor canvas and the workspace: queued writes in
// reporting order, one undo step per drag, and workspace changes (undo and
// redo among them) reaching the canvas.
#include "StampViewDriver.h"
#include "common/PdfFixtures.h"
#include "common/PlacedStamps.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "editor/EditorHostView.h"
#include "editor/InteractiveStampView.h"
#include "editor/PDFEditorView.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "view/PdfPageView.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;
using namespace markwell::test;

namespace {

StampItem makeStamp(qint64 page, QRectF rect)
{
    return StampItem(page, rect, 2.0, makePng(20, 10));
}

// What the workspace's model announced, in order.
struct WorkspaceLog {
    explicit WorkspaceLog(Workspace& ws)
    {
        const PlacementModel* model = &ws.placements();
        QObject::connect(model, &PlacementModel::stampChanged, model, [this, model](const QUuid& id, qint64 page) {
            const StampItem* s = model->findStamp(page, id);
            entries.append(QStringLiteral("stamp %1@%2,%3").arg(page).arg(s->rect.x()).arg(s->rect.y()));
        });
        QObject::connect(model, &PlacementModel::pageStampsChanged, model,
            [this](qint64 page) { entries.append(QStringLiteral("list %1").arg(page)); });
        QObject::connect(
            model, &PlacementModel::stampsReset, model, [this] { entries.append(QStringLiteral("reset")); });
        QObject::connect(model, &PlacementModel::selectedStampIDChanged, model,
            [this] { entries.append(QStringLiteral("selection")); });
        QObject::connect(model, &PlacementModel::currentPageIndexChanged, model,
            [this, model] { entries.append(QStringLiteral("page %1").arg(model->currentPageIndex())); });
    }
    QStringList entries;
};

} // namespace

class TestPdfEditorView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstUpdateShowsWorkspaceState();
    void dragWritesAreDeferredAndInOrder();
    void changeOfMissingPlacementWritesNothing();
    void pageChangesRoundTrip();
    void newerPageChoiceWinsOverAQueuedReport();
    void clickingSelectedStampWritesSelectionAgain();
    void undoAndRedoOfADragReachTheCanvas();
    void workspaceEditsReachTheCanvas();
    void openingAnotherDocumentSettlesOnItsFirstPage();

private:
    void openFixture(const QString& path);
    // A placement made through the workspace's steps (see placeStamp).
    std::optional<StampItem> place(qint64 page, const QRectF& rect);

    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_otherPdf;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Workspace> m_ws;
};

void TestPdfEditorView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QList<FixturePage> pages(5, FixturePage {});
    m_pdf = writeFixturePdf(m_dir.path(), pages);
    FixtureOptions other;
    other.fileName = QStringLiteral("other.pdf");
    m_otherPdf = writeFixturePdf(m_dir.path(), QList<FixturePage>(3, FixturePage { QRectF(0, 0, 400, 300) }), other);
    QVERIFY(!m_pdf.isEmpty() && !m_otherPdf.isEmpty());
}

void TestPdfEditorView::init()
{
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_ws = std::make_unique<Workspace>(m_dialogs.get(), WorkspaceSettings { false, 0.05 });
}

void TestPdfEditorView::cleanup()
{
    m_ws.reset();
    m_dialogs.reset();
}

void TestPdfEditorView::openFixture(const QString& path)
{
    m_dialogs->answers.append(path);
    m_ws->document()->openPDF();
    QVERIFY(m_ws->pdfDocument());
}

std::optional<StampItem> TestPdfEditorView::place(qint64 page, const QRectF& rect)
{
    return placeStamp(*m_ws, page, rect, QImage::fromData(makePng(20, 10)));
}

void TestPdfEditorView::firstUpdateShowsWorkspaceState()
{
    openFixture(m_pdf);
    QVERIFY(place(0, { 10, 10, 100, 50 }));
    const std::optional<StampItem> onPage2 = place(2, { 100, 100, 100, 50 });
    QVERIFY(onPage2);
    m_ws->setCurrentPageIndex(2); // a page turn clears the selection: page first
    m_ws->setSelectedStampID(onPage2->id());

    PDFEditorView editor(*m_ws);
    EditorHostView* host = editor.hostView();
    QCOMPARE(host->document(), m_ws->pdfDocument());
    QCOMPARE(host->pdfView()->currentPageIndex(), 2);
    QCOMPARE(host->stampViewCount(), 1);
    QVERIFY(host->stampView(onPage2->id())->isSelectedStamp());
    // The first page shown on the way is reported, then page 2; the writes
    // settle on page 2.
    test::processPostedEvents();
    QCOMPARE(m_ws->currentPageIndex(), 2);
    QCOMPARE(host->pdfView()->currentPageIndex(), 2);
}

void TestPdfEditorView::dragWritesAreDeferredAndInOrder()
{
    openFixture(m_pdf);
    const std::optional<StampItem> placed = place(0, { 100, 500, 120, 60 });
    const std::optional<StampItem> placedOther = place(0, { 300, 200, 120, 60 });
    QVERIFY(placed && placedOther);
    const StampItem& stamp = *placed;
    const StampItem& other = *placedOther;
    const StampPageMap map = m_ws->stampsByPage();
    const qsizetype steps = m_ws->undoStack().count();
    PDFEditorView editor(*m_ws);
    editor.resize(640, 480);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCoreApplication::processEvents();
    WorkspaceLog log(*m_ws);

    EditorHostView* host = editor.hostView();
    InteractiveStampView* view = host->stampView(stamp.id());
    const QPointF start = view->frameInParent().center();
    press(view, start);
    dragTo(view, start + QPointF(10, 0));
    dragTo(view, start + QPointF(20, 5));
    release(view, start + QPointF(20, 5));
    // Nothing reached the workspace while the events were handled.
    QVERIFY(log.entries.isEmpty());
    QCOMPARE(m_ws->stampsByPage(), map);
    QVERIFY(!m_ws->selectedStampID());

    // The selection, then each step's own rectangle, in order; the release
    // repeats the last one and changes nothing. The other placement stays.
    test::processPostedEvents();
    QCOMPARE(log.entries.size(), 3);
    QCOMPARE(log.entries.at(0), QStringLiteral("selection"));
    QCOMPARE(*m_ws->selectedStampID(), stamp.id());
    const auto pagePos = [&](double dx) {
        const QRectF r = host->pdfView()->convertRectToPage(view->frameInParent().translated(dx - 20, 0));
        return QStringLiteral("%1,").arg(r.x());
    };
    QVERIFY(log.entries.at(1).startsWith(QStringLiteral("stamp 0@") + pagePos(10)));
    QVERIFY(log.entries.at(2).startsWith(QStringLiteral("stamp 0@") + pagePos(20)));
    const QList<StampItem>& stored = m_ws->stampsByPage().at(0);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).id(), stamp.id());
    QCOMPARE(stored.at(0).rect, host->pdfView()->convertRectToPage(view->frameInParent()));
    QCOMPARE(stored.at(1), other);
    // The stamp stays where the drag left it.
    QCOMPARE(view->frameInParent(), integralRect(host->pdfView()->convertRectFromPage(stored.at(0).rect)));

    // The whole drag is one step.
    QCOMPARE(m_ws->undoStack().count(), steps + 1);
    m_ws->document()->undo();
    QCOMPARE(m_ws->stampsByPage(), map);
    QCOMPARE(m_ws->statusText(), QStringLiteral("Rückgängig: Stempel verschoben."));
    QCOMPARE(view->frameInParent(), integralRect(host->pdfView()->convertRectFromPage(stamp.rect)));
}

void TestPdfEditorView::changeOfMissingPlacementWritesNothing()
{
    openFixture(m_pdf);
    const std::optional<StampItem> placed = place(0, { 100, 500, 120, 60 });
    QVERIFY(placed);
    const StampItem& stamp = *placed;
    PDFEditorView editor(*m_ws);
    QCoreApplication::processEvents();
    WorkspaceLog log(*m_ws);

    StampItem unknown = makeStamp(0, { 1, 2, 3, 4 });
    StampItem noList = stamp;
    noList.pageIndex = 4;
    noList.rect = { 5, 6, 7, 8 };
    emit editor.hostView()->stampChanged(unknown, {});
    emit editor.hostView()->stampChanged(noList, {});
    // Deleted while its change waited in the queue.
    StampItem moved = stamp;
    moved.rect.translate(10, 10);
    emit editor.hostView()->stampChanged(moved, {});
    m_ws->setSelectedStampID(stamp.id());
    m_ws->document()->deleteSelectedStamp();
    const qsizetype steps = m_ws->undoStack().count();
    log.entries.clear();
    test::processPostedEvents();
    QVERIFY(log.entries.isEmpty());
    QCOMPARE(m_ws->totalStampCount(), 0);
    QCOMPARE(m_ws->undoStack().count(), steps);
}

void TestPdfEditorView::pageChangesRoundTrip()
{
    openFixture(m_pdf);
    PDFEditorView editor(*m_ws);
    PdfPageView* pdf = editor.hostView()->pdfView();
    QCoreApplication::processEvents();

    // The page view's own navigation reaches the workspace...
    pdf->goToPage(3);
    QCOMPARE(m_ws->currentPageIndex(), 0);
    QTRY_COMPARE(m_ws->currentPageIndex(), 3);
    // ...and the workspace's choice reaches the page view.
    m_ws->setCurrentPageIndex(1);
    QTRY_COMPARE(pdf->currentPageIndex(), 1);
    // An index the document does not have leaves the page as it is.
    m_ws->setCurrentPageIndex(17);
    test::processPostedEvents();
    QCOMPARE(pdf->currentPageIndex(), 1);
}

// The page view's report of a page turn reaches the workspace one event
// later. A page the workspace is given meanwhile (a thumbnail clicked in
// the same turn of the event loop) must win, not be undone by the report;
// several turns of the page view in one go end on the last.
void TestPdfEditorView::newerPageChoiceWinsOverAQueuedReport()
{
    openFixture(m_pdf);
    PDFEditorView editor(*m_ws);
    PdfPageView* pdf = editor.hostView()->pdfView();
    test::processPostedEvents();

    pdf->goToPage(1);
    m_ws->setCurrentPageIndex(3);
    test::processPostedEvents();
    QCOMPARE(m_ws->currentPageIndex(), 3);
    QCOMPARE(pdf->currentPageIndex(), 3);

    pdf->goToPage(4);
    pdf->goToPage(2);
    test::processPostedEvents();
    QCOMPARE(pdf->currentPageIndex(), 2);
    QCOMPARE(m_ws->currentPageIndex(), 2);

    // A report of the page the workspace itself asked for, then the next
    // page asked for before that report ran.
    m_ws->setCurrentPageIndex(0);
    QCoreApplication::sendPostedEvents(); // the page view follows and reports page 0
    QCOMPARE(pdf->currentPageIndex(), 0);
    m_ws->setCurrentPageIndex(1);
    test::processPostedEvents();
    QCOMPARE(m_ws->currentPageIndex(), 1);
    QCOMPARE(pdf->currentPageIndex(), 1);
}

void TestPdfEditorView::clickingSelectedStampWritesSelectionAgain()
{
    openFixture(m_pdf);
    const std::optional<StampItem> placed = place(0, { 100, 500, 120, 60 });
    QVERIFY(placed);
    const StampItem& stamp = *placed;
    m_ws->setSelectedStampID(stamp.id());
    const qsizetype steps = m_ws->undoStack().count();
    PDFEditorView editor(*m_ws);
    editor.resize(640, 480);
    editor.show();
    QCoreApplication::processEvents();
    WorkspaceLog log(*m_ws);

    InteractiveStampView* view = editor.hostView()->stampView(stamp.id());
    QVERIFY(view->isSelectedStamp());
    press(view, view->frameInParent().center());
    release(view, view->frameInParent().center());
    test::processPostedEvents();
    // A click moved nothing: no placement write, no step in the history.
    QCOMPARE(log.entries, QStringList { QStringLiteral("selection") });
    QCOMPARE(*m_ws->selectedStampID(), stamp.id());
    QCOMPARE(m_ws->undoStack().count(), steps);
}

// Undo and redo show the page the step happened on and put the stamp back.
void TestPdfEditorView::undoAndRedoOfADragReachTheCanvas()
{
    openFixture(m_pdf);
    const std::optional<StampItem> placed = place(1, { 100, 500, 120, 60 });
    QVERIFY(placed);
    const StampItem& stamp = *placed;
    const StampPageMap map = m_ws->stampsByPage();
    const qsizetype steps = m_ws->undoStack().count();
    m_ws->setCurrentPageIndex(1);
    PDFEditorView editor(*m_ws);
    editor.resize(640, 480);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    EditorHostView* host = editor.hostView();
    PdfPageView* pdf = host->pdfView();
    QTRY_COMPARE(pdf->currentPageIndex(), 1);

    InteractiveStampView* view = host->stampView(stamp.id());
    const QRectF before = view->frameInParent();
    const QPointF start = before.center();
    press(view, start);
    for (int step = 1; step <= 12; ++step)
        dragTo(view, start + QPointF(3 * step, -2 * step));
    release(view, start + QPointF(36, -24));
    test::processPostedEvents();
    const QRectF after = view->frameInParent();
    QCOMPARE(after, before.translated(36, -24));
    const StampPageMap moved = m_ws->stampsByPage();
    QCOMPARE(m_ws->undoStack().count(), steps + 1);

    m_ws->setCurrentPageIndex(3);
    QTRY_COMPARE(pdf->currentPageIndex(), 3);
    // The page view's own report of page 3 is queued; let it arrive before
    // the undo, as it would before the user's next key press.
    test::processPostedEvents();
    QCOMPARE(host->stampViewCount(), 0);

    m_ws->document()->undo();
    QCOMPARE(m_ws->stampsByPage(), map);
    QCOMPARE(m_ws->currentPageIndex(), 1);
    QTRY_COMPARE(pdf->currentPageIndex(), 1);
    QCOMPARE(host->stampView(stamp.id())->frameInParent(), before);
    QVERIFY(host->stampView(stamp.id())->isSelectedStamp());

    m_ws->document()->redo();
    QCOMPARE(m_ws->statusText(), QStringLiteral("Wiederholt: Stempel verschoben."));
    QCOMPARE(m_ws->stampsByPage(), moved);
    QCOMPARE(host->stampView(stamp.id())->frameInParent(), after);
}

void TestPdfEditorView::workspaceEditsReachTheCanvas()
{
    openFixture(m_pdf);
    PDFEditorView editor(*m_ws);
    EditorHostView* host = editor.hostView();
    QCoreApplication::processEvents();
    const auto added = m_ws->placeImageOnCurrentPage(QImage::fromData(makePng(40, 20)), QUuid::createUuid());
    QVERIFY(added);
    QTRY_COMPARE(host->stampViewCount(), 1);
    QVERIFY(host->stampView(added.value().id())->isSelectedStamp());
    m_ws->document()->deleteSelectedStamp();
    QTRY_COMPARE(host->stampViewCount(), 0);
}

// A new document while another page of the old one is shown: the host must
// not be pushed the old page index with the new document and chase it.
void TestPdfEditorView::openingAnotherDocumentSettlesOnItsFirstPage()
{
    openFixture(m_pdf);
    PDFEditorView editor(*m_ws);
    PdfPageView* pdf = editor.hostView()->pdfView();
    QCoreApplication::processEvents();
    m_ws->setCurrentPageIndex(2);
    QTRY_COMPARE(pdf->currentPageIndex(), 2);
    test::processPostedEvents(); // the page view's report of page 2 has reached the workspace

    openFixture(m_otherPdf);
    test::processPostedEvents();
    QCOMPARE(pdf->document(), m_ws->pdfDocument());
    QCOMPARE(pdf->currentPageIndex(), 0);
    QCOMPARE(m_ws->currentPageIndex(), 0);
    WorkspaceLog log(*m_ws);
    test::processPostedEvents();
    QVERIFY2(log.entries.isEmpty(), qPrintable(log.entries.join(QLatin1String("; "))));
}

MARKWELL_TEST_MAIN(TestPdfEditorView, QApplication)
#include "tst_pdfeditorview.moc"
