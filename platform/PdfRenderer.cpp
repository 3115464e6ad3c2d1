// SPDX-License-Identifier: GPL-3.0-or-later
// Worker-thread page rendering with poppler and the UI-thread image cache.
#include "platform/PdfRenderer.h"

#include "platform/PdfDocument.h"

#include <poppler-qt6.h>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <deque>
#include <list>
#include <mutex>
#include <optional>

namespace markwell {

namespace {

struct Job {
    quint64 generation = 0;
    qint64 pageIndex = 0;
    QSize pixelSize;
    qreal devicePixelRatio = 1;
    PdfRenderer::Priority priority = PdfRenderer::Priority::Visible;
};

// Poppler allocates and frees a whole page bitmap and its glyph caches on
// every render. In a malloc arena of its own, glibc returns that memory after
// each render and the next one faults it in again: the same render ran 10 to
// 30 % slower on the worker than on the main thread. Sharing the main arena
// keeps the memory warm; the worker and the UI thread rarely allocate at once.
void shareMainMallocArena()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 1); });
#endif
}

bool abortRequested(const QVariant& flag)
{
    return reinterpret_cast<const std::atomic<bool>*>(flag.value<quintptr>())->load(std::memory_order_relaxed);
}

} // namespace

// State the UI thread and the worker share; every field but the atomics is
// guarded by `mutex`.
struct PdfRenderer::Shared {
    QMutex mutex;
    QWaitCondition wake;
    bool quit = false;
    quint64 generation = 0; // bumped by every setDocument
    QByteArray data; // file bytes of the current generation
    std::deque<Job> queue; // visible jobs first, then prefetches
    std::optional<Job> running;
    std::atomic<bool> abortRunning { false };
    std::atomic<int> undelivered { 0 }; // results posted to the UI thread, not yet handled
};

struct PdfRenderer::Cache {
    struct Entry {
        qint64 pageIndex;
        QImage image;
    };
    std::list<Entry> entries; // most recently used first
    qint64 bytes = 0;
    qint64 budget = qint64(256) * 1024 * 1024;

    std::list<Entry>::iterator find(qint64 pageIndex, QSize size)
    {
        return std::find_if(entries.begin(), entries.end(),
            [&](const Entry& e) { return e.pageIndex == pageIndex && e.image.size() == size; });
    }
    void insert(qint64 pageIndex, const QImage& image)
    {
        if (auto it = find(pageIndex, image.size()); it != entries.end()) {
            bytes -= it->image.sizeInBytes();
            entries.erase(it);
        }
        entries.push_front({ pageIndex, image });
        bytes += image.sizeInBytes();
        trim();
    }
    void trim()
    {
        while (bytes > budget && entries.size() > 1) {
            bytes -= entries.back().image.sizeInBytes();
            entries.pop_back();
        }
    }
    void clear()
    {
        entries.clear();
        bytes = 0;
    }
};

PdfRenderer::PdfRenderer(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_cache(std::make_unique<Cache>())
{
    shareMainMallocArena(); // before the worker's first allocation
    auto shared = m_shared;
    m_thread.reset(QThread::create([shared, this] { runWorker(shared, this); }));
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
        m_shared->wake.wakeAll();
    }
    m_thread->wait();
}

void PdfRenderer::setDocument(std::shared_ptr<const PdfDocument> document)
{
    m_document = std::move(document);
    m_cache->clear();
    QMutexLocker lock(&m_shared->mutex);
    ++m_shared->generation;
    m_shared->data = m_document ? m_document->data() : QByteArray();
    m_shared->queue.clear();
    if (m_shared->running)
        m_shared->abortRunning = true;
    // Wake the worker so it parses the new document before the first request.
    m_shared->wake.wakeAll();
}

std::shared_ptr<const PdfDocument> PdfRenderer::document() const
{
    return m_document;
}

void PdfRenderer::request(qint64 pageIndex, QSize pixelSize, qreal devicePixelRatio, Priority priority)
{
    if (!m_document || pageIndex < 0 || pageIndex >= m_document->pageCount() || pixelSize.isEmpty())
        return;
    if (m_cache->find(pageIndex, pixelSize) != m_cache->entries.end())
        return;
    QMutexLocker lock(&m_shared->mutex);
    auto& queue = m_shared->queue;
    const bool visible = priority == Priority::Visible;
    // A visible request names the one page now shown: everything else queued
    // is stale (the caller asks for prefetches again once the page is shown).
    std::erase_if(queue, [&](const Job& j) { return visible || j.pageIndex == pageIndex; });
    if (const auto& running = m_shared->running) {
        if (running->pageIndex == pageIndex && running->pixelSize == pixelSize)
            return;
        if (visible || running->pageIndex == pageIndex)
            m_shared->abortRunning = true;
    }
    const Job job { m_shared->generation, pageIndex, pixelSize, devicePixelRatio, priority };
    if (visible)
        queue.push_front(job);
    else
        queue.push_back(job);
    m_shared->wake.wakeAll();
}

QImage PdfRenderer::cachedImage(qint64 pageIndex, QSize pixelSize) const
{
    auto it = m_cache->find(pageIndex, pixelSize);
    if (it == m_cache->entries.end())
        return {};
    m_cache->entries.splice(m_cache->entries.begin(), m_cache->entries, it);
    return it->image;
}

QImage PdfRenderer::latestImage(qint64 pageIndex) const
{
    for (const auto& e : m_cache->entries)
        if (e.pageIndex == pageIndex)
            return e.image;
    return {};
}

void PdfRenderer::setCacheBudget(qint64 bytes)
{
    m_cache->budget = std::max<qint64>(0, bytes);
    m_cache->trim();
}

qint64 PdfRenderer::cacheBudget() const
{
    return m_cache->budget;
}

qint64 PdfRenderer::cacheBytes() const
{
    return m_cache->bytes;
}

bool PdfRenderer::isIdle() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->queue.empty() && !m_shared->running && m_shared->undelivered.load() == 0;
}

void PdfRenderer::deliver(quint64 generation, qint64 pageIndex, const QImage& image)
{
    --m_shared->undelivered;
    {
        QMutexLocker lock(&m_shared->mutex);
        if (generation != m_shared->generation)
            return;
    }
    m_cache->insert(pageIndex, image);
    emit pageRendered(pageIndex, image);
}

// Worker loop: keeps its own poppler document (poppler documents must not be
// shared between threads) and renders one queued job at a time.
void PdfRenderer::runWorker(std::shared_ptr<Shared> shared, PdfRenderer* renderer)
{
    std::unique_ptr<Poppler::Document> document;
    quint64 loadedGeneration = 0;

    QMutexLocker lock(&shared->mutex);
    for (;;) {
        while (!shared->quit && shared->queue.empty() && loadedGeneration == shared->generation)
            shared->wake.wait(&shared->mutex);
        if (shared->quit)
            return;

        if (loadedGeneration != shared->generation) {
            const quint64 generation = shared->generation;
            const QByteArray data = shared->data;
            lock.unlock();
            document.reset();
            if (!data.isEmpty()) {
                document = Poppler::Document::loadFromData(data);
                if (document && document->isLocked())
                    document.reset();
                if (document) {
                    document->setRenderBackend(Poppler::Document::SplashBackend);
                    document->setRenderHint(Poppler::Document::Antialiasing);
                    document->setRenderHint(Poppler::Document::TextAntialiasing);
                }
            }
            lock.relock();
            loadedGeneration = generation;
            continue; // the generation may have moved on meanwhile
        }

        const Job job = shared->queue.front();
        shared->queue.pop_front();
        if (job.generation != loadedGeneration)
            continue;
        shared->running = job;
        shared->abortRunning = false;
        lock.unlock();

        QImage image;
        if (document) {
            if (std::unique_ptr<Poppler::Page> page = document->page(int(job.pageIndex))) {
                // Resolutions from poppler's own idea of the shown size, so the
                // image fills exactly the requested pixels.
                const QSizeF points = page->pageSizeF();
                if (points.width() > 0 && points.height() > 0) {
                    const double xres = 72.0 * job.pixelSize.width() / points.width();
                    const double yres = 72.0 * job.pixelSize.height() / points.height();
                    const QVariant flag = QVariant::fromValue(reinterpret_cast<quintptr>(&shared->abortRunning));
                    image = page->renderToImage(
                        xres, yres, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, abortRequested, flag);
                }
            }
        }

        lock.relock();
        shared->running.reset();
        const bool aborted = shared->abortRunning.exchange(false);
        if (aborted || image.isNull() || job.generation != shared->generation)
            continue;
        if (image.size() != job.pixelSize)
            image = image.scaled(job.pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(job.devicePixelRatio);
        ++shared->undelivered;
        QMetaObject::invokeMethod(
            renderer, [renderer, job, image] { renderer->deliver(job.generation, job.pageIndex, image); },
            Qt::QueuedConnection);
    }
}

} // namespace markwell
