// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer's face to the UI thread: requests go to the supervising
// thread (platform/RenderSupervisor), results come back queued and
// are kept in the image cache.
#include "platform/PdfRenderer.h"

#include "platform/PageImageCache.h"
#include "platform/PdfDocument.h"
#include "platform/RenderSupervisor.h"

#include <QMutexLocker>
#include <QThread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <mutex>

namespace markwell {

using namespace render;

namespace {

// Poppler's and our page images are large, and memory a process touches for
// the first time costs more than copying an image (on some virtual machines
// several times more). Threads of their own get malloc arenas of their own;
// one shared arena keeps the memory freed by the UI thread's cache warm for
// the supervisor's next image.
void shareMainMallocArena()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 1); });
#endif
}

} // namespace

PdfRenderer::PdfRenderer(QObject* parent)
    : PdfRenderer(Clocks {}, parent)
{
}

PdfRenderer::PdfRenderer(Clocks clocks, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<SharedState>())
    , m_cache(std::make_unique<PageImageCache>(defaultCacheBudget))
{
    shareMainMallocArena(); // before the supervisor's first allocation
    // Outcomes reach the UI thread queued; the renderer outlives the thread.
    Supervisor::Post post = [this](const Job& job, Outcome outcome) {
        if (auto* image = std::get_if<QImage>(&outcome)) {
            image->setDevicePixelRatio(job.devicePixelRatio);
            QMetaObject::invokeMethod(
                this, [this, job, image = *image] { deliver(job, image); }, Qt::QueuedConnection);
        } else {
            const Failure failure = std::get<Failure>(outcome);
            QMetaObject::invokeMethod(
                this, [this, job, failure] { deliverFailure(job, failure); }, Qt::QueuedConnection);
        }
    };
    auto shared = m_shared;
    m_thread.reset(QThread::create(
        [shared, post = std::move(post), clocks = std::move(clocks)] { Supervisor(shared, post, clocks).run(); }));
    m_thread->setObjectName(QStringLiteral("PdfRenderer"));
    m_thread->start();
}

PdfRenderer::~PdfRenderer()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->quit = true;
        m_shared->queue.clear();
        m_shared->abortRunning = true;
    }
    m_shared->wake();
    // The supervisor kills the worker rather than waiting for it, so this
    // returns at once whatever poppler is doing.
    m_thread->wait();
}

void PdfRenderer::startWorkerAhead()
{
    render::startWorkerAhead(Budget {}.memoryBytes);
}

void PdfRenderer::handDocumentAhead(const QByteArray& displayData)
{
    render::handDocumentAhead(displayData);
}

void PdfRenderer::endWorkerAhead()
{
    render::endWorkerAhead();
}

qint64 PdfRenderer::workerAheadProcessId()
{
    return render::workerAheadProcessId();
}

void PdfRenderer::setBudget(const Budget& budget)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->budget = budget;
        ++m_shared->budgetGeneration;
        m_shared->idleWorkerSocket = -1; // a new memory budget needs a new worker
    }
    m_shared->wake();
}

PdfRenderer::Budget PdfRenderer::budget() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->budget;
}

void PdfRenderer::setDocument(std::shared_ptr<const PdfDocument> document)
{
    m_document = std::move(document);
    m_cache->clear();
    m_failures.clear();
    m_budgetFactors.clear();
    {
        QMutexLocker lock(&m_shared->mutex);
        ++m_shared->generation;
        m_shared->idleWorkerSocket = -1; // it has the old document open
        m_shared->data = m_document ? m_document->displayData() : QByteArray();
        m_shared->workerAhead = takeWorkerAhead(m_shared->data, m_shared->budget.memoryBytes);
        m_shared->queue.clear();
        if (m_shared->running)
            m_shared->abortRunning = true;
    }
    // Wake the supervisor so the worker parses the new document before the
    // first request.
    m_shared->wake();
}

std::shared_ptr<const PdfDocument> PdfRenderer::document() const
{
    return m_document;
}

void PdfRenderer::request(qint64 pageIndex, QSize pixelSize, qreal devicePixelRatio, Priority priority)
{
    if (!m_document || pageIndex < 0 || pageIndex >= m_document->pageCount() || pixelSize.isEmpty())
        return;
    if (m_failures.contains(pageIndex) || m_cache->contains(pageIndex, pixelSize))
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        // A result on its way to this thread serves the request as the cache
        // would (a paint before its delivery asks again).
        if (std::any_of(m_shared->undelivered.begin(), m_shared->undelivered.end(), [&](const Job& j) {
                return j.generation == m_shared->generation && j.pageIndex == pageIndex && j.pixelSize == pixelSize;
            }))
            return;
        auto& queue = m_shared->queue;
        const bool visible = priority == Priority::Visible;
        // A visible request names the one page now shown: everything else queued
        // is stale (the caller asks for prefetches again once the page is shown).
        std::erase_if(queue, [&](const Job& j) { return visible || j.pageIndex == pageIndex; });
        if (const auto& running = m_shared->running) {
            // The render under way serves this request, unless it is being
            // cancelled (paging away and straight back): then it goes again.
            if (running->pageIndex == pageIndex && running->pixelSize == pixelSize && !m_shared->abortRunning
                && running->generation == m_shared->generation)
                return;
            if (visible || running->pageIndex == pageIndex)
                m_shared->abortRunning = true;
        }
        const Job job { m_shared->generation, pageIndex, pixelSize, devicePixelRatio, priority,
            m_budgetFactors.value(pageIndex, 1) };
        // Straight to an idle worker: the page does not wait for the
        // supervisor to wake up first (on a busy machine that may take a
        // scheduler tick). The supervisor takes the job over when it wakes.
        if (visible && !m_shared->running && queue.empty() && m_shared->idleWorkerSocket >= 0) {
            const quint64 workerJob = ++m_shared->lastWorkerJob;
            if (sendRenderRequest(m_shared->idleWorkerSocket, workerJob, job, false)) {
                m_shared->running = job;
                m_shared->sentJob = workerJob;
                m_shared->abortRunning = false;
                m_shared->idleWorkerSocket = -1;
                lock.unlock();
                m_shared->wake();
                return;
            }
        }
        if (visible)
            queue.push_front(job);
        else
            queue.push_back(job);
    }
    if (priority == Priority::Visible) {
        m_shared->wake();
        return;
    }
    // Pages asked for ahead while a paint is under way (the view asks at the
    // end of the paint showing its page) would compete with getting that
    // paint on screen.
    QMetaObject::invokeMethod(
        this, [shared = m_shared] { shared->wake(); }, Qt::QueuedConnection);
}

QImage PdfRenderer::cachedImage(qint64 pageIndex, QSize pixelSize) const
{
    return m_cache->take(pageIndex, pixelSize);
}

QImage PdfRenderer::latestImage(qint64 pageIndex) const
{
    return m_cache->latest(pageIndex);
}

void PdfRenderer::setCacheBudget(qint64 bytes)
{
    m_cache->setBudget(bytes);
}

qint64 PdfRenderer::cacheBudget() const
{
    return m_cache->budget();
}

qint64 PdfRenderer::cacheBytes() const
{
    return m_cache->bytes();
}

std::optional<PdfRenderer::Failure> PdfRenderer::failure(qint64 pageIndex) const
{
    const auto it = m_failures.constFind(pageIndex);
    return it == m_failures.cend() ? std::nullopt : std::optional(*it);
}

void PdfRenderer::retry(qint64 pageIndex, QSize pixelSize, qreal devicePixelRatio)
{
    if (m_failures.remove(pageIndex))
        m_budgetFactors[pageIndex] = m_budgetFactors.value(pageIndex, 1) * retryBudgetFactor;
    request(pageIndex, pixelSize, devicePixelRatio, Priority::Visible);
}

bool PdfRenderer::isIdle() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->queue.empty() && !m_shared->running && m_shared->undelivered.empty();
}

qint64 PdfRenderer::renderingPage() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->running ? m_shared->running->pageIndex : -1;
}

qint64 PdfRenderer::workerProcessId() const
{
    return m_shared->workerPid.load();
}

void PdfRenderer::deliver(const render::Job& job, const QImage& image)
{
    if (!takeUndelivered(job))
        return;
    m_cache->insert(job.pageIndex, image);
    emit pageRendered(job.pageIndex, image);
}

void PdfRenderer::deliverFailure(const render::Job& job, Failure failure)
{
    if (!takeUndelivered(job))
        return;
    m_failures.insert(job.pageIndex, failure);
    emit pageFailed(job.pageIndex, failure);
}

// False when the result is for an earlier document.
bool PdfRenderer::takeUndelivered(const render::Job& job)
{
    QMutexLocker lock(&m_shared->mutex);
    auto& undelivered = m_shared->undelivered;
    const auto it = std::find_if(undelivered.begin(), undelivered.end(), [&](const render::Job& j) {
        return j.generation == job.generation && j.pageIndex == job.pageIndex && j.pixelSize == job.pixelSize;
    });
    if (it != undelivered.end())
        undelivered.erase(it);
    return job.generation == m_shared->generation;
}

} // namespace markwell
