// SPDX-License-Identifier: GPL-3.0-or-later
// Renders pages of a PdfDocument to images in a worker process, within a time
// and a memory budget, and keeps the results in a memory-bounded cache. Lives
// on the UI thread; results arrive there through queued signals.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace markwell {

class PdfDocument;
namespace render {
class PageImageCache;
struct Job;
struct SharedState;
} // namespace render

class PdfRenderer : public QObject {
    Q_OBJECT
public:
    enum class Priority {
        Visible, // the page now shown: goes first; drops and cancels the work for every other page
        // Rendered when nothing visible waits, from when the UI thread is back
        // in its event loop.
        Prefetch,
    };

    // Why a page could not be rendered.
    enum class Failure {
        TooExpensive, // over the time or the memory budget
        Broken, // poppler failed or the worker crashed on the page
        NoWorker, // the worker program could not be started
    };
    Q_ENUM(Failure)

    // Poppler cannot be stopped on all content (large patterns and images
    // ignore its abort callback), so each render runs in a worker process
    // that is ended when it takes too long. One worker serves all pages and
    // documents of a renderer; a worker that ended is started again.
    struct Budget {
        // The worker's CPU time per page, from handing it to the worker: a
        // busy machine makes a render take longer, not cost more, so it
        // does not use the budget up.
        std::chrono::milliseconds time { 20000 };
        // Wall time per page after which a worker is ended whatever its CPU
        // time: one that makes no progress at all (stopped, or waiting).
        std::chrono::milliseconds wallTime { 300000 };
        qint64 memoryBytes = qint64(1536) * 1024 * 1024; // address space beyond the idle worker's; unbounded under ASan
        // How long a render poppler was asked to abort may go on before the
        // worker is ended instead.
        std::chrono::milliseconds abortGrace { 250 };
    };
    // Each retry() of a page multiplies its time budgets by this.
    static constexpr int retryBudgetFactor = 4;
    // A few pages around the current one on a large screen (a full-height
    // page on a 1440p screen is about 8 MiB); paging on needs no more, as the
    // next page is rendered ahead anyway.
    static constexpr qint64 defaultCacheBudget = qint64(32) * 1024 * 1024;

    // The clocks the budgets are measured with; empty ones are the system's.
    // Both are called on the renderer's own thread.
    struct Clocks {
        // CPU time the process `pid` has used so far.
        std::function<std::chrono::nanoseconds(qint64 pid)> processCpuTime;
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    explicit PdfRenderer(QObject* parent = nullptr);
    explicit PdfRenderer(Clocks clocks, QObject* parent = nullptr);
    // Returns at once: a running worker is ended, never waited for.
    ~PdfRenderer() override;

    // A worker started at program start, before any window exists, for the
    // document given on the command line: it loads its libraries meanwhile,
    // and reads the document as soon as handDocumentAhead() gives it the
    // bytes (from any thread). The first renderer given a document with exactly
    // those display bytes, at the default memory budget, takes it over
    // with the document open. Call startWorkerAhead() on the main thread
    // (a worker ends with the thread that started it), and
    // endWorkerAhead() once the document is shown or failed to open: it
    // ends a worker nobody took.
    static void startWorkerAhead();
    static void handDocumentAhead(const QByteArray& displayData);
    static void endWorkerAhead();
    // For diagnostics and tests: the process id of the worker started
    // ahead while no renderer took it, else 0.
    static qint64 workerAheadProcessId();

    // For the next render on; a new memory budget restarts the worker.
    void setBudget(const Budget& budget);
    Budget budget() const;

    // Drops the cache and every pending render. The worker reads its own copy
    // of the document from document->data(); null shows nothing.
    void setDocument(std::shared_ptr<const PdfDocument> document);
    std::shared_ptr<const PdfDocument> document() const;

    // Asks for the page (0-based) as an image of exactly `pixelSize` device
    // pixels (the page as shown: crop box, turned by /Rotate). Only the newest
    // request per page counts: it replaces a queued one and cancels a running
    // render of the same page at another size. Pages outside the document
    // images already cached and pages that failed are not rendered (check
    // cachedImage() and failure() first: no signal follows for those).
    void request(qint64 pageIndex, QSize pixelSize, qreal devicePixelRatio, Priority priority = Priority::Visible);

    // The cached image of the page at exactly this pixel size, or a null image.
    QImage cachedImage(qint64 pageIndex, QSize pixelSize) const;
    // The most recently rendered image of the page at any size, or a null
    // image; shown scaled while the sharp one is pending.
    QImage latestImage(qint64 pageIndex) const;

    // Memory budget of the cache in bytes (default defaultCacheBudget). The
    // least recently used images go first; the newest image always stays.
    // The view asks for the page shown and renders its neighbours ahead, so
    // the recent images are the pages around the current one.
    void setCacheBudget(qint64 bytes);
    qint64 cacheBudget() const;
    qint64 cacheBytes() const;

    // Why the page could not be rendered, if it failed. A failed page stays
    // failed, at any size, until the next setDocument or retry().
    std::optional<Failure> failure(qint64 pageIndex) const;

    // Forgets that the page failed and asks for it again (as request() with
    // Priority::Visible) with its time budgets retryBudgetFactor times those
    // of its last try. Until the next setDocument, the page keeps its larger
    // budgets. A page that did not fail is simply requested.
    void retry(qint64 pageIndex, QSize pixelSize, qreal devicePixelRatio);

    // True when nothing is queued, running or waiting for delivery.
    bool isIdle() const;

    // For diagnostics and tests: the page handed to the worker and not yet
    // finished (-1 when none), and the worker process's id (0 while none runs).
    qint64 renderingPage() const;
    qint64 workerProcessId() const;

signals:
    // A finished render, on the UI thread. `image` has its device pixel ratio set.
    void pageRendered(qint64 pageIndex, const QImage& image);
    // A render that was given up, on the UI thread.
    void pageFailed(qint64 pageIndex, PdfRenderer::Failure failure);

private:
    void deliver(const render::Job& job, const QImage& image);
    void deliverFailure(const render::Job& job, Failure failure);
    bool takeUndelivered(const render::Job& job);

    std::shared_ptr<render::SharedState> m_shared; // shared with the supervising thread
    std::unique_ptr<render::PageImageCache> m_cache; // UI thread only
    QHash<qint64, Failure> m_failures; // UI thread only
    QHash<qint64, int> m_budgetFactors; // UI thread only; pages retried, by their budget factor
    std::shared_ptr<const PdfDocument> m_document;
    std::unique_ptr<QThread> m_thread;
};

} // namespace markwell
