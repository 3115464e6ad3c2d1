// SPDX-License-Identifier: GPL-3.0-or-later
// Page rendering in the worker process: what the image shows, request
// handling, the cache, and the budgets that end a render poppler cannot stop.
#include "platform/PdfRenderer.h"

#include "platform/PdfDocument.h"

#include "RawPdf.h"
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <memory>

using namespace markwell;
using namespace markwell::test;

Q_DECLARE_METATYPE(markwell::test::RawPage)

namespace {

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool isWhite(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) < 256 && qGreen(c) > 240 && qBlue(c) > 240;
}

// Where a page-space rectangle appears in an image of the shown page (y down).
QRectF imageRectOf(const PageGeometry& g, const QRectF& pageRect, QSize imageSize)
{
    const QSizeF shown = displaySize(g);
    const QRectF d = pageRectToDisplay(g, pageRect);
    const double sx = imageSize.width() / shown.width();
    const double sy = imageSize.height() / shown.height();
    return { d.x() * sx, (shown.height() - d.y() - d.height()) * sy, d.width() * sx, d.height() * sy };
}

std::shared_ptr<PdfDocument> openRaw(const QList<RawPage>& pages)
{
    auto doc = test::openPdfData(rawPdf(pages), QStringLiteral("raw.pdf"));
    if (!doc)
        qWarning("fixture did not open");
    return doc;
}

bool processExists(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Freezes the renderer's worker once it runs: from then on it answers nothing,
// as poppler on a page it never finishes.
qint64 stallWorker(const PdfRenderer& renderer)
{
    if (!QTest::qWaitFor([&] { return renderer.workerProcessId() > 0; }, 20000))
        return 0;
    const qint64 pid = renderer.workerProcessId();
    ::kill(pid_t(pid), SIGSTOP);
    return pid;
}

// Hands page 0 to a frozen worker, so that its render is under way and never
// ends by itself. Returns the worker's process id, 0 when that failed.
qint64 stallOnFirstPage(PdfRenderer& renderer, QSize size)
{
    const qint64 pid = stallWorker(renderer);
    if (pid <= 0)
        return 0;
    renderer.request(0, size, 1.0);
    // The stalled worker has the job, not the queue.
    return QTest::qWaitFor([&] { return renderer.renderingPage() == 0; }, 20000) ? pid : 0;
}

QImage renderNow(PdfRenderer& renderer, qint64 page, QSize size)
{
    QSignalSpy spy(&renderer, &PdfRenderer::pageRendered);
    renderer.request(page, size, 1.0);
    if (!spy.wait(20000))
        return {};
    return spy.last().at(1).value<QImage>();
}

} // namespace

class TestPdfRenderer : public QObject {
    Q_OBJECT
private slots:
    void showsCropBoxTurnedByRotate_data();
    void showsCropBoxTurnedByRotate();
    void newestRequestPerPageWins();
    void pageAskedForAgainWhileItsRenderIsCancelledIsRendered();
    void pageAskedForAgainBeforeItsResultArrivesIsRenderedOnce();
    void ignoresPagesOutsideTheDocument();
    void newDocumentDropsOldResultsAndCache();
    void pageAskedForRightAfterANewDocumentShowsIt();
    void cacheStaysWithinBudget();
    void pageOverTheTimeBudgetFails();
    void busyMachineDoesNotUseTheBudgetUp();
    void givenUpPageIsRetriedWithALargerBudget();
    void pageOverTheMemoryBudgetFails();
    void endedWorkerIsStartedAgain_data();
    void endedWorkerIsStartedAgain();
    void imageOutlivesItsWorkerAndRenderer();
    void workerStartedAheadIsTakenOverWithItsDocument();
    void workerStartedAheadForOtherBytesIsEnded();
    void neverWaitsForAStuckRender_data();
    void neverWaitsForAStuckRender();
};

void TestPdfRenderer::showsCropBoxTurnedByRotate_data()
{
    QTest::addColumn<RawPage>("page");
    const QRectF media(100, 200, 600, 800);
    const QRectF crop(150, 260, 500, 680);
    const QRectF red(170, 280, 120, 60); // near the crop box's lower-left corner
    for (int rotation : { 0, 90, 180, 270 }) {
        RawPage p { media, crop, rotation, { { red, Qt::red } } };
        QTest::newRow(qPrintable(QStringLiteral("rotate %1, cropped, offset").arg(rotation))) << p;
    }
    QTest::newRow("rotate 90, no crop box") << RawPage { media, std::nullopt, 90, { { red, Qt::red } } };
    QTest::newRow("rotate -90") << RawPage { media, crop, -90, { { red, Qt::red } } };
}

void TestPdfRenderer::showsCropBoxTurnedByRotate()
{
    QFETCH(RawPage, page);
    auto doc = openRaw({ page });
    QVERIFY(doc);
    const PageGeometry g = doc->page(0)->geometry;
    const QSizeF shown = displaySize(g);
    const QSize size(qRound(shown.width() * 0.75), qRound(shown.height() * 0.75));

    PdfRenderer renderer;
    renderer.setDocument(doc);
    const QImage image = renderNow(renderer, 0, size);
    QCOMPARE(image.size(), size);

    const QRectF red = imageRectOf(g, page.fills.first().rect, size);
    QVERIFY2(isRed(image.pixel(red.center().toPoint())), "the fill is not where the geometry puts it");
    // Just outside each edge of the fill: white page.
    for (QPointF outside : { QPointF(red.left() - 3, red.center().y()), QPointF(red.right() + 3, red.center().y()),
             QPointF(red.center().x(), red.top() - 3), QPointF(red.center().x(), red.bottom() + 3) })
        QVERIFY2(isWhite(image.pixel(outside.toPoint())), "the fill is larger or elsewhere");
    QCOMPARE(image.devicePixelRatio(), 1.0);
}

void TestPdfRenderer::newestRequestPerPageWins()
{
    auto doc = openRaw({ RawPage {}, RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    renderer.setDocument(doc);
    QSignalSpy spy(&renderer, &PdfRenderer::pageRendered);
    renderer.request(0, { 300, 400 }, 1.0);
    renderer.request(0, { 600, 800 }, 2.0);
    QTRY_VERIFY_WITH_TIMEOUT(renderer.isIdle(), 20000);
    QVERIFY(!spy.isEmpty());
    const QImage last = spy.last().at(1).value<QImage>();
    QCOMPARE(last.size(), QSize(600, 800));
    QCOMPARE(last.devicePixelRatio(), 2.0);
    QCOMPARE(renderer.cachedImage(0, { 600, 800 }).size(), QSize(600, 800));
    QCOMPARE(renderer.latestImage(0).size(), QSize(600, 800));

    // A cached image is a hit; nothing else is.
    QVERIFY(renderer.cachedImage(1, { 600, 800 }).isNull());
    QVERIFY(renderer.latestImage(1).isNull());
}

// Paging away and straight back: the render of the page is being cancelled
// when it is asked for again, so the new request must not count on it.
void TestPdfRenderer::pageAskedForAgainWhileItsRenderIsCancelledIsRendered()
{
    auto doc = openRaw({ RawPage {}, RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    renderer.setDocument(doc);
    // A stopped worker holds the render of page 0 until it is ended.
    const qint64 stalled = stallOnFirstPage(renderer, { 300, 400 });
    QVERIFY(stalled > 0);
    QSignalSpy rendered(&renderer, &PdfRenderer::pageRendered);
    renderer.request(1, { 300, 400 }, 1.0);
    renderer.request(0, { 300, 400 }, 1.0);

    QTRY_VERIFY_WITH_TIMEOUT(renderer.isIdle() && !rendered.isEmpty(), 20000);
    QCOMPARE(rendered.count(), 1);
    QCOMPARE(rendered.first().at(0).toLongLong(), 0);
    QVERIFY(!renderer.cachedImage(0, { 300, 400 }).isNull());
    QVERIFY(!processExists(stalled) || renderer.workerProcessId() != stalled);
}

// A paint before the result is delivered asks for the page again: the
// result on its way serves it, the worker does not render the page twice.
void TestPdfRenderer::pageAskedForAgainBeforeItsResultArrivesIsRenderedOnce()
{
    auto doc = openRaw({ RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    renderer.setDocument(doc);
    const qint64 worker = stallOnFirstPage(renderer, { 300, 400 });
    QVERIFY(worker > 0);
    QSignalSpy rendered(&renderer, &PdfRenderer::pageRendered);
    ::kill(pid_t(worker), SIGCONT);
    // Without running the event loop, so the result stays undelivered.
    QElapsedTimer waited;
    waited.start();
    while (renderer.renderingPage() != -1 && waited.elapsed() < 20000)
        QThread::usleep(200);
    QCOMPARE(renderer.renderingPage(), -1);
    QVERIFY(rendered.isEmpty());
    renderer.request(0, { 300, 400 }, 1.0);

    QTRY_VERIFY_WITH_TIMEOUT(renderer.isIdle() && !rendered.isEmpty(), 20000);
    QCOMPARE(rendered.count(), 1);
    QVERIFY(!renderer.cachedImage(0, { 300, 400 }).isNull());
}

void TestPdfRenderer::ignoresPagesOutsideTheDocument()
{
    auto doc = openRaw({ RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    QSignalSpy spy(&renderer, &PdfRenderer::pageRendered);
    renderer.request(0, { 10, 10 }, 1.0); // no document yet
    renderer.setDocument(doc);
    renderer.request(-1, { 10, 10 }, 1.0);
    renderer.request(1, { 10, 10 }, 1.0);
    renderer.request(0, { 0, 10 }, 1.0);
    QVERIFY(renderer.isIdle());
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

void TestPdfRenderer::newDocumentDropsOldResultsAndCache()
{
    auto first = openRaw({ RawPage {} });
    auto second = openRaw({ RawPage { { 0, 0, 200, 100 }, std::nullopt, 0, {} } });
    QVERIFY(first && second);
    PdfRenderer renderer;
    renderer.setDocument(first);
    QVERIFY(!renderNow(renderer, 0, { 61, 79 }).isNull());
    QVERIFY(renderer.cacheBytes() > 0);

    QSignalSpy spy(&renderer, &PdfRenderer::pageRendered);
    renderer.request(0, { 122, 158 }, 1.0);
    renderer.setDocument(second);
    QCOMPARE(renderer.cacheBytes(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(renderer.isIdle(), 20000);
    QCOMPARE(spy.count(), 0);
    QVERIFY(renderer.latestImage(0).isNull());

    // The worker now draws the new document.
    const QImage image = renderNow(renderer, 0, { 200, 100 });
    QCOMPARE(image.size(), QSize(200, 100));
}

// A page asked for at once after the change must not go to the idle worker
// while it still has the old document open.
void TestPdfRenderer::pageAskedForRightAfterANewDocumentShowsIt()
{
    const QRectF whole(0, 0, 200, 100);
    auto red = openRaw({ RawPage { whole, std::nullopt, 0, { { whole, Qt::red } } } });
    auto blue = openRaw({ RawPage { whole, std::nullopt, 0, { { whole, Qt::blue } } } });
    QVERIFY(red && blue);
    PdfRenderer renderer;
    for (int round = 0; round < 4; ++round) {
        const bool toRed = round % 2 == 0;
        renderer.setDocument(toRed ? red : blue);
        const QImage image = renderNow(renderer, 0, { 200, 100 });
        QVERIFY(!image.isNull());
        QCOMPARE(isRed(image.pixel(100, 50)), toRed);
        QTRY_VERIFY_WITH_TIMEOUT(renderer.isIdle(), 20000);
    }
}

void TestPdfRenderer::cacheStaysWithinBudget()
{
    auto doc = openRaw({ RawPage {}, RawPage {}, RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    renderer.setDocument(doc);
    const QSize size(100, 100);
    const qint64 oneImage = QImage(size, QImage::Format_ARGB32).sizeInBytes();
    renderer.setCacheBudget(2 * oneImage);
    for (int page = 0; page < 3; ++page)
        QVERIFY(!renderNow(renderer, page, size).isNull());
    QVERIFY(renderer.cacheBytes() <= renderer.cacheBudget());
    QVERIFY2(renderer.cachedImage(0, size).isNull(), "the least recently used image stays");
    QVERIFY(!renderer.cachedImage(2, size).isNull());

    // Looking an image up makes it recent: page 1 outlives page 2 now.
    QVERIFY(!renderer.cachedImage(1, size).isNull());
    QVERIFY(!renderNow(renderer, 0, size).isNull());
    QVERIFY(!renderer.cachedImage(1, size).isNull());
    QVERIFY(renderer.cachedImage(2, size).isNull());

    // The most recently used image stays even when it alone is over budget.
    renderer.setCacheBudget(1);
    QCOMPARE(renderer.cacheBytes(), oneImage);
    QVERIFY(!renderer.latestImage(1).isNull());
}

// A worker that makes no progress at all uses no CPU time: the wall-time
// backstop ends it.
void TestPdfRenderer::pageOverTheTimeBudgetFails()
{
    auto doc = openRaw({ RawPage {}, RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    PdfRenderer::Budget budget;
    budget.wallTime = std::chrono::milliseconds(200);
    renderer.setBudget(budget);
    renderer.setDocument(doc);
    const qint64 stalled = stallWorker(renderer);
    QVERIFY(stalled > 0);

    QSignalSpy failed(&renderer, &PdfRenderer::pageFailed);
    QSignalSpy rendered(&renderer, &PdfRenderer::pageRendered);
    renderer.request(0, { 100, 100 }, 1.0);
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().at(0).toLongLong(), 0);
    QCOMPARE(failed.first().at(1).value<PdfRenderer::Failure>(), PdfRenderer::Failure::TooExpensive);
    QCOMPARE(renderer.failure(0), PdfRenderer::Failure::TooExpensive);
    QTRY_VERIFY(!processExists(stalled));

    // The failed page is not tried again, at any size; the next page gets a new worker.
    renderer.request(0, { 50, 50 }, 1.0);
    QVERIFY(renderer.isIdle());
    renderer.setBudget(PdfRenderer::Budget {});
    QVERIFY(!renderNow(renderer, 1, { 100, 100 }).isNull());
    QVERIFY(!renderer.failure(1));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(rendered.count(), 1);
}

namespace {

// A worker CPU clock for one render at a time: once armed with `used`, its
// first reading (the job's start) is zero and every later one `used`.
struct ScriptedCpuClock {
    std::atomic<qint64> calls { 0 };
    std::atomic<qint64> usedNs { 0 };
    void arm(std::chrono::nanoseconds used)
    {
        usedNs = used.count();
        calls = 0;
    }
    std::chrono::nanoseconds read() { return std::chrono::nanoseconds(calls++ == 0 ? 0 : usedNs.load()); }
};

} // namespace

// Wall time that runs far past the CPU budget (the worker waiting for a core
// on a loaded machine) while the worker's CPU time stays within it.
void TestPdfRenderer::busyMachineDoesNotUseTheBudgetUp()
{
    auto doc = openRaw({ RawPage {} });
    QVERIFY(doc);
    std::atomic<qint64> wallCalls { 0 };
    PdfRenderer::Clocks clocks;
    clocks.now = [&] { return std::chrono::steady_clock::time_point() + std::chrono::minutes(wallCalls++); };
    clocks.processCpuTime = [](qint64) { return std::chrono::milliseconds(500); };
    PdfRenderer renderer(clocks);
    PdfRenderer::Budget budget;
    budget.time = std::chrono::seconds(1);
    budget.wallTime = std::chrono::hours(1000);
    renderer.setBudget(budget);
    renderer.setDocument(doc);
    QVERIFY(!renderNow(renderer, 0, { 100, 100 }).isNull());
    QVERIFY(!renderer.failure(0));
    QVERIFY(wallCalls > 1); // the wall clock did run, a minute a reading
}

void TestPdfRenderer::givenUpPageIsRetriedWithALargerBudget()
{
    auto doc = openRaw({ RawPage {}, RawPage {} });
    QVERIFY(doc);
    ScriptedCpuClock cpu;
    PdfRenderer::Clocks clocks;
    clocks.processCpuTime = [&](qint64) { return cpu.read(); };
    PdfRenderer renderer(clocks);
    PdfRenderer::Budget budget;
    budget.time = std::chrono::seconds(1);
    renderer.setBudget(budget);
    renderer.setDocument(doc);

    // Two seconds of CPU time against a budget of one: given up.
    cpu.arm(std::chrono::seconds(2));
    QSignalSpy failed(&renderer, &PdfRenderer::pageFailed);
    renderer.request(0, { 100, 100 }, 1.0);
    QVERIFY(failed.wait(20000));
    QCOMPARE(renderer.failure(0), PdfRenderer::Failure::TooExpensive);
    renderer.request(0, { 100, 100 }, 1.0); // a plain request does not try again
    QVERIFY(renderer.isIdle());

    // The same cost fits the retry's budget (four seconds).
    cpu.arm(std::chrono::seconds(2));
    QSignalSpy rendered(&renderer, &PdfRenderer::pageRendered);
    renderer.retry(0, { 100, 100 }, 1.0);
    QVERIFY(!renderer.failure(0));
    QVERIFY(rendered.wait(20000));
    QCOMPARE(rendered.first().at(0).toLongLong(), 0);
    QVERIFY(!renderer.failure(0));

    // Other pages keep the plain budget.
    cpu.arm(std::chrono::seconds(2));
    renderer.request(1, { 100, 100 }, 1.0);
    QVERIFY(failed.wait(20000));
    QCOMPARE(renderer.failure(1), PdfRenderer::Failure::TooExpensive);
    // A second retry multiplies again: sixteen seconds.
    cpu.arm(std::chrono::seconds(15));
    renderer.retry(1, { 100, 100 }, 1.0);
    QVERIFY(failed.wait(20000));
    cpu.arm(std::chrono::seconds(15));
    renderer.retry(1, { 100, 100 }, 1.0);
    QVERIFY(rendered.wait(20000));
    QCOMPARE(rendered.last().at(0).toLongLong(), 1);
}

void TestPdfRenderer::pageOverTheMemoryBudgetFails()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves terabytes of address space; the worker runs without an address-space bound");
#endif
    auto doc = openRaw({ RawPage {}, RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    PdfRenderer::Budget budget;
    budget.memoryBytes = qint64(16) * 1024 * 1024;
    renderer.setBudget(budget);
    renderer.setDocument(doc);
    QSignalSpy failed(&renderer, &PdfRenderer::pageFailed);
    renderer.request(0, { 4000, 5000 }, 1.0); // 80 MB of pixels
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().at(1).value<PdfRenderer::Failure>(), PdfRenderer::Failure::TooExpensive);
    // A small page still fits.
    QVERIFY(!renderNow(renderer, 1, { 100, 100 }).isNull());
}

void TestPdfRenderer::endedWorkerIsStartedAgain_data()
{
    QTest::addColumn<bool>("noticed");
    QTest::newRow("end noticed before the next page") << true;
    // The next page may go straight to the idle worker, which is dead.
    QTest::newRow("next page asked for right after the end") << false;
}

void TestPdfRenderer::endedWorkerIsStartedAgain()
{
    QFETCH(bool, noticed);
    auto doc = openRaw({ RawPage {}, RawPage {} });
    QVERIFY(doc);
    PdfRenderer renderer;
    renderer.setDocument(doc);
    QTRY_VERIFY_WITH_TIMEOUT(renderer.workerProcessId() > 0, 20000);
    const qint64 first = renderer.workerProcessId();
    QVERIFY(!renderNow(renderer, 0, { 100, 100 }).isNull());

    // Killed between two pages, as by the system: the next page is not to blame.
    ::kill(pid_t(first), SIGKILL);
    if (noticed)
        QTRY_VERIFY(!processExists(first));
    QVERIFY(!renderNow(renderer, 1, { 100, 100 }).isNull());
    QVERIFY(!renderer.failure(1));
    QVERIFY(renderer.workerProcessId() > 0 && renderer.workerProcessId() != first);
}

// The image points into memory the worker wrote: neither the worker's end
// nor the renderer's takes its pixels away.
void TestPdfRenderer::imageOutlivesItsWorkerAndRenderer()
{
    const QRectF red(100, 100, 300, 500);
    auto doc = openRaw({ RawPage { { 0, 0, 500, 700 }, std::nullopt, 0, { { red, Qt::red } } } });
    QVERIFY(doc);
    auto renderer = std::make_unique<PdfRenderer>();
    renderer->setDocument(doc);
    const QImage image = renderNow(*renderer, 0, { 500, 700 }); // large enough to be handed on in place
    QCOMPARE(image.size(), QSize(500, 700));
    const qint64 worker = renderer->workerProcessId();
    QVERIFY(worker > 0);
    ::kill(pid_t(worker), SIGKILL);
    QTRY_VERIFY(!processExists(worker));
    renderer.reset();
    QVERIFY(isRed(image.pixel(250, 350))); // y down: the fill spans 100..600 from the top too
    QVERIFY(isWhite(image.pixel(50, 50)));
    QVERIFY(isWhite(image.pixel(450, 650)));
}

void TestPdfRenderer::workerStartedAheadIsTakenOverWithItsDocument()
{
    auto doc = openRaw({ RawPage { { 0, 0, 200, 100 }, std::nullopt, 0, {} } });
    auto other = openRaw({ RawPage {} });
    QVERIFY(doc && other);
    PdfRenderer::startWorkerAhead();
    const qint64 ahead = PdfRenderer::workerAheadProcessId();
    QVERIFY(ahead > 0);
    PdfRenderer::handDocumentAhead(doc->displayData());

    // A renderer of another document leaves it alone.
    PdfRenderer otherRenderer;
    otherRenderer.setDocument(other);
    QVERIFY(!renderNow(otherRenderer, 0, { 61, 79 }).isNull());
    QVERIFY(otherRenderer.workerProcessId() != ahead);
    QCOMPARE(PdfRenderer::workerAheadProcessId(), ahead);

    PdfRenderer renderer;
    renderer.setDocument(doc);
    QCOMPARE(PdfRenderer::workerAheadProcessId(), 0);
    const QImage image = renderNow(renderer, 0, { 200, 100 });
    QCOMPARE(image.size(), QSize(200, 100));
    QCOMPARE(renderer.workerProcessId(), ahead);
    PdfRenderer::endWorkerAhead(); // taken: nothing to end
    QVERIFY(processExists(ahead));
}

void TestPdfRenderer::workerStartedAheadForOtherBytesIsEnded()
{
    auto doc = openRaw({ RawPage {} });
    QVERIFY(doc);
    PdfRenderer::startWorkerAhead();
    const qint64 ahead = PdfRenderer::workerAheadProcessId();
    QVERIFY(ahead > 0);
    // Equal bytes in another buffer are not the document it was given:
    // what counts is what the document shows, which a repair may change.
    const QByteArray& shown = doc->displayData();
    PdfRenderer::handDocumentAhead(QByteArray(shown.constData(), shown.size()));

    PdfRenderer renderer;
    renderer.setDocument(doc);
    QVERIFY(!renderNow(renderer, 0, { 61, 79 }).isNull());
    QVERIFY(renderer.workerProcessId() != ahead);
    QCOMPARE(PdfRenderer::workerAheadProcessId(), ahead);
    PdfRenderer::endWorkerAhead();
    QCOMPARE(PdfRenderer::workerAheadProcessId(), 0);
    QVERIFY(!processExists(ahead));
}

void TestPdfRenderer::neverWaitsForAStuckRender_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("renderer destroyed") << true;
    QTest::newRow("another document") << false;
}

// No budget runs out here: only ending the worker frees the renderer.
void TestPdfRenderer::neverWaitsForAStuckRender()
{
    QFETCH(bool, destroy);
    auto first = openRaw({ RawPage {} });
    auto second = openRaw({ RawPage { { 0, 0, 200, 100 }, std::nullopt, 0, {} } });
    QVERIFY(first && second);
    auto renderer = std::make_unique<PdfRenderer>();
    PdfRenderer::Budget budget;
    budget.time = std::chrono::hours(1);
    budget.wallTime = std::chrono::hours(1);
    renderer->setBudget(budget);
    renderer->setDocument(first);
    const qint64 stalled = stallOnFirstPage(*renderer, { 100, 100 });
    QVERIFY(stalled > 0);

    if (destroy) {
        renderer.reset();
        QVERIFY(!processExists(stalled)); // ended and reaped before the destructor returned
        return;
    }
    renderer->setDocument(second);
    QCOMPARE(renderNow(*renderer, 0, { 200, 100 }).size(), QSize(200, 100));
    QVERIFY(!processExists(stalled));
    QVERIFY(!renderer->failure(0));
}

MARKWELL_TEST_MAIN(TestPdfRenderer, QGuiApplication)
#include "tst_pdfrenderer.moc"
