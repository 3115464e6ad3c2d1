// SPDX-License-Identifier: GPL-3.0-or-later
// Page rendering in a worker process, supervised from a thread of ours, and
// the UI-thread image cache.
#include "platform/PdfRenderer.h"

#include "platform/PdfDocument.h"
#include "platform/render/RenderChannel.h"
#include "platform/render/WorkerProcess.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <variant>

namespace markwell {

using namespace render;

namespace {

using Clock = std::chrono::steady_clock;

struct Job {
    quint64 generation = 0;
    qint64 pageIndex = 0;
    QSize pixelSize;
    qreal devicePixelRatio = 1;
    PdfRenderer::Priority priority = PdfRenderer::Priority::Visible;
    int budgetFactor = 1; // the time budgets' multiple, raised by retries
};

struct Aborted { };
using Outcome = std::variant<QImage, PdfRenderer::Failure, Aborted>;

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

// The worker's transfer buffer, mapped here too.
class TransferMapping {
public:
    ~TransferMapping() { reset(); }
    void reset()
    {
        if (m_data)
            ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
    bool map(int fd, qint64 size)
    {
        reset();
        if (size <= 0)
            return false;
        void* data = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED)
            return false;
        m_data = data;
        m_size = size_t(size);
        return true;
    }
    // A copy of the image the reply describes; null when it does not fit.
    QImage copyImage(const Reply& reply) const
    {
        const auto format = QImage::Format(reply.format);
        if (!m_data || reply.width <= 0 || reply.height <= 0 || format <= QImage::Format_Invalid
            || format >= QImage::NImageFormats || reply.bytesPerLine < reply.width * 4
            || size_t(reply.bytesPerLine) * size_t(reply.height) > m_size)
            return {};
        return QImage(static_cast<const uchar*>(m_data), reply.width, reply.height, reply.bytesPerLine, format).copy();
    }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

std::chrono::nanoseconds systemProcessCpuTime(qint64 pid)
{
    clockid_t clock;
    timespec used {};
    if (::clock_getcpuclockid(pid_t(pid), &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return std::chrono::nanoseconds::zero();
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

PdfRenderer::Clocks withSystemClocks(PdfRenderer::Clocks clocks)
{
    if (!clocks.processCpuTime)
        clocks.processCpuTime = systemProcessCpuTime;
    if (!clocks.now)
        clocks.now = [] { return Clock::now(); };
    return clocks;
}

} // namespace

// State the UI thread and the supervisor share; guarded by `mutex`. The UI
// thread wakes the supervisor through `wakeFd` after each change.
struct PdfRenderer::Shared {
    QMutex mutex;
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool quit = false;
    quint64 generation = 0; // bumped by every setDocument
    QByteArray data; // file bytes of the current generation
    std::deque<Job> queue; // visible jobs first, then prefetches
    std::optional<Job> running;
    bool abortRunning = false;
    Budget budget;
    quint64 budgetGeneration = 0; // bumped by every setBudget
    int undelivered = 0; // results posted to the UI thread, not yet handled
    std::atomic<qint64> workerPid { 0 };

    ~Shared() { ::close(wakeFd); }
    void wake()
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
};

// Runs on its own thread: hands the queued jobs to the worker process one at
// a time, waits for each within its budget and ends the worker when it does
// not answer in time or the renderer goes away.
class PdfRenderer::Supervisor {
public:
    Supervisor(std::shared_ptr<Shared> shared, PdfRenderer* renderer, Clocks clocks)
        : m_shared(std::move(shared))
        , m_renderer(renderer)
        , m_clocks(std::move(clocks))
        , m_program(workerProgram())
    {
    }
    ~Supervisor()
    {
        m_worker.kill();
        if (m_documentFd >= 0)
            ::close(m_documentFd);
    }
    void run();

private:
    bool ensureWorker();
    void stopWorker();
    void waitWhileIdle();
    Outcome render(const Job& job);
    Outcome renderOnce(const Job& job, bool* retry);
    void post(const Job& job, Outcome outcome);

    std::shared_ptr<Shared> m_shared;
    PdfRenderer* m_renderer;
    const Clocks m_clocks;
    const QString m_program;
    WorkerProcess m_worker;
    TransferMapping m_transfer;
    Budget m_budget;
    quint64 m_budgetGeneration = 0;
    quint64 m_documentGeneration = 0;
    int m_documentFd = -1; // memfd with the document's bytes, handed to every worker
    qint64 m_documentSize = 0;
    bool m_workerHasDocument = false;
    bool m_startEagerly = false;
    quint64 m_nextJob = 0;
};

void PdfRenderer::Supervisor::run()
{
    QMutexLocker lock(&m_shared->mutex);
    for (;;) {
        if (m_shared->quit)
            return;
        if (m_budgetGeneration != m_shared->budgetGeneration) {
            const bool memoryChanged = m_shared->budget.memoryBytes != m_budget.memoryBytes;
            m_budget = m_shared->budget;
            m_budgetGeneration = m_shared->budgetGeneration;
            if (memoryChanged) {
                lock.unlock();
                stopWorker();
                m_startEagerly = true;
                lock.relock();
            }
            continue;
        }
        if (m_documentGeneration != m_shared->generation) {
            const quint64 generation = m_shared->generation;
            const QByteArray data = m_shared->data;
            lock.unlock();
            if (m_documentFd >= 0)
                ::close(m_documentFd);
            m_documentFd
                = data.isEmpty() ? -1 : makeSharedFile("markwell-document", data.constData(), size_t(data.size()));
            m_documentSize = data.size();
            m_workerHasDocument = false;
            m_startEagerly = true;
            lock.relock();
            m_documentGeneration = generation;
            continue; // the generation may have moved on meanwhile
        }
        if (m_shared->queue.empty()) {
            lock.unlock();
            // Start the worker and let it parse a new document before the
            // first request comes. Only then: a worker that ends by itself
            // at once would otherwise be started again and again.
            if (std::exchange(m_startEagerly, false) && m_documentFd >= 0)
                ensureWorker();
            waitWhileIdle();
            lock.relock();
            continue;
        }
        const Job job = m_shared->queue.front();
        m_shared->queue.pop_front();
        if (job.generation != m_documentGeneration)
            continue;
        m_shared->running = job;
        m_shared->abortRunning = false;
        lock.unlock();

        Outcome outcome = render(job);

        lock.relock();
        m_shared->running.reset();
        const bool aborted = std::exchange(m_shared->abortRunning, false);
        if (aborted || std::holds_alternative<Aborted>(outcome) || job.generation != m_shared->generation)
            continue;
        post(job, std::move(outcome));
    }
}

bool PdfRenderer::Supervisor::ensureWorker()
{
    if (!m_worker.isRunning()) {
        m_workerHasDocument = false;
        m_transfer.reset();
        if (!m_worker.start(m_program, m_budget.memoryBytes))
            return false;
        m_shared->workerPid = m_worker.pid();
    }
    if (!m_workerHasDocument) {
        Request open;
        open.kind = Request::Open;
        open.size = m_documentFd >= 0 ? m_documentSize : 0;
        if (!sendMessage(m_worker.socket(), &open, sizeof open, m_documentFd)) {
            stopWorker();
            return false;
        }
        m_workerHasDocument = true;
    }
    return true;
}

void PdfRenderer::Supervisor::stopWorker()
{
    m_worker.kill();
    m_shared->workerPid = 0;
    m_workerHasDocument = false;
}

// Sleeps until the renderer wakes us; a worker that ends meanwhile is reaped
// (and started again by the caller).
void PdfRenderer::Supervisor::waitWhileIdle()
{
    pollfd fds[2] = { { m_shared->wakeFd, POLLIN, 0 }, { m_worker.socket(), POLLIN, 0 } };
    const nfds_t count = m_worker.isRunning() ? 2 : 1;
    while (::poll(fds, count, -1) < 0 && errno == EINTR) { }
    if (count == 2 && fds[1].revents)
        stopWorker(); // an idle worker says nothing: it ended
    quint64 value;
    [[maybe_unused]] const ssize_t n = ::read(m_shared->wakeFd, &value, sizeof value);
}

// A worker that ended before it took the job up did not end because of the
// page (it may have been killed while idle): the job gets a second worker.
Outcome PdfRenderer::Supervisor::render(const Job& job)
{
    bool retry = false;
    Outcome outcome = renderOnce(job, &retry);
    if (retry)
        outcome = renderOnce(job, &retry);
    return retry ? Outcome(Failure::Broken) : outcome;
}

Outcome PdfRenderer::Supervisor::renderOnce(const Job& job, bool* retry)
{
    *retry = false;
    if (!ensureWorker())
        return Failure::NoWorker;
    Request request;
    request.kind = Request::Render;
    request.job = ++m_nextJob;
    request.page = job.pageIndex;
    request.width = job.pixelSize.width();
    request.height = job.pixelSize.height();
    if (!sendMessage(m_worker.socket(), &request, sizeof request)) {
        stopWorker();
        *retry = true;
        return Failure::Broken;
    }
    // The CPU budget is checked before every wait and after every wake-up,
    // first thing, so a page over it is given up even when its reply is
    // already waiting; the waits are short, as CPU time is not a deadline
    // one can sleep until.
    const std::chrono::nanoseconds cpuBudget = m_budget.time * job.budgetFactor;
    const std::chrono::nanoseconds cpuAtStart = m_clocks.processCpuTime(m_worker.pid());
    const Clock::time_point wallDeadline = m_clocks.now() + m_budget.wallTime * job.budgetFactor;
    // A worker that has not taken the job up yet reads the abort right
    // after it and gives it up at once, however long its own start or the
    // document's opening takes: as long as it uses CPU time it is not
    // ended for being slow to answer an abort.
    std::optional<Clock::time_point> abortDeadline;
    std::chrono::nanoseconds cpuAtAbortCheck {};
    bool abortSent = false;
    bool started = false;
    for (;;) {
        const Clock::time_point now = m_clocks.now();
        if (abortDeadline && now >= *abortDeadline) {
            const std::chrono::nanoseconds cpu = m_clocks.processCpuTime(m_worker.pid());
            if (started || cpu <= cpuAtAbortCheck) {
                stopWorker();
                return Aborted {};
            }
            abortDeadline = now + m_budget.abortGrace;
            cpuAtAbortCheck = cpu;
        }
        const std::chrono::nanoseconds used = m_clocks.processCpuTime(m_worker.pid()) - cpuAtStart;
        if (used > cpuBudget || now >= wallDeadline) {
            stopWorker();
            return Failure::TooExpensive;
        }
        std::chrono::nanoseconds wait = std::min<std::chrono::nanoseconds>(
            { cpuBudget - used, wallDeadline - now, std::chrono::milliseconds(100) });
        if (abortDeadline)
            wait = std::min<std::chrono::nanoseconds>(wait, *abortDeadline - now);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        pollfd fds[2] = { { m_shared->wakeFd, POLLIN, 0 }, { m_worker.socket(), POLLIN, 0 } };
        const int ready = ::poll(fds, 2, int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())));
        if (ready < 0 && errno != EINTR)
            return Failure::Broken;

        if (ready > 0 && fds[0].revents) {
            quint64 value;
            [[maybe_unused]] const ssize_t n = ::read(m_shared->wakeFd, &value, sizeof value);
            bool quit, abort;
            {
                QMutexLocker lock(&m_shared->mutex);
                quit = m_shared->quit;
                abort = m_shared->abortRunning;
            }
            if (quit) {
                stopWorker();
                return Aborted {};
            }
            if (abort && !abortSent) {
                Request stop;
                stop.kind = Request::Abort;
                stop.job = request.job;
                sendMessage(m_worker.socket(), &stop, sizeof stop);
                abortSent = true;
                abortDeadline = m_clocks.now() + m_budget.abortGrace;
                cpuAtAbortCheck = m_clocks.processCpuTime(m_worker.pid());
            }
        }

        if (ready > 0 && fds[1].revents) {
            Reply reply;
            int fd = -1;
            if (!receiveMessage(m_worker.socket(), &reply, sizeof reply, &fd)) {
                const WorkerProcess::End end = m_worker.reap();
                m_shared->workerPid = 0;
                m_workerHasDocument = false;
                if (abortSent)
                    return Aborted {};
                if (!started) {
                    *retry = true;
                    return Failure::Broken;
                }
                // Killed by someone else: the system's out-of-memory killer.
                return end == WorkerProcess::End::Crashed ? Failure::Broken : Failure::TooExpensive;
            }
            if (reply.job != request.job) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            switch (reply.kind) {
            case Reply::Started:
                started = true;
                if (abortSent)
                    abortDeadline = m_clocks.now() + m_budget.abortGrace; // the grace proper
                break;
            case Reply::Rendered: {
                if (fd >= 0) {
                    m_transfer.map(fd, reply.bufferSize);
                    ::close(fd);
                }
                QImage image = m_transfer.copyImage(reply);
                if (image.isNull())
                    return Failure::Broken;
                return image;
            }
            case Reply::Failed:
                return Failure::Broken;
            case Reply::OutOfMemory:
                return Failure::TooExpensive;
            case Reply::Aborted:
                return Aborted {};
            }
            if (fd >= 0)
                ::close(fd);
            continue;
        }
    }
}

// Called with the shared state locked.
void PdfRenderer::Supervisor::post(const Job& job, Outcome outcome)
{
    ++m_shared->undelivered;
    PdfRenderer* renderer = m_renderer;
    if (auto* image = std::get_if<QImage>(&outcome)) {
        image->setDevicePixelRatio(job.devicePixelRatio);
        QMetaObject::invokeMethod(
            renderer, [renderer, job, image = *image] { renderer->deliver(job.generation, job.pageIndex, image); },
            Qt::QueuedConnection);
    } else {
        const Failure failure = std::get<Failure>(outcome);
        QMetaObject::invokeMethod(
            renderer, [renderer, job, failure] { renderer->deliverFailure(job.generation, job.pageIndex, failure); },
            Qt::QueuedConnection);
    }
}

struct PdfRenderer::Cache {
    struct Entry {
        qint64 pageIndex;
        QImage image;
    };
    std::list<Entry> entries; // most recently used first
    qint64 bytes = 0;
    qint64 budget = defaultCacheBudget;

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
    : PdfRenderer(Clocks {}, parent)
{
}

PdfRenderer::PdfRenderer(Clocks clocks, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_cache(std::make_unique<Cache>())
{
    shareMainMallocArena(); // before the supervisor's first allocation
    auto shared = m_shared;
    m_thread.reset(QThread::create(
        [shared, this, clocks = withSystemClocks(std::move(clocks))] { Supervisor(shared, this, clocks).run(); }));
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

void PdfRenderer::setBudget(const Budget& budget)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->budget = budget;
        ++m_shared->budgetGeneration;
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
        m_shared->data = m_document ? m_document->displayData() : QByteArray();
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
    if (m_failures.contains(pageIndex) || m_cache->find(pageIndex, pixelSize) != m_cache->entries.end())
        return;
    {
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
        const Job job { m_shared->generation, pageIndex, pixelSize, devicePixelRatio, priority,
            m_budgetFactors.value(pageIndex, 1) };
        if (visible)
            queue.push_front(job);
        else
            queue.push_back(job);
    }
    m_shared->wake();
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
    return m_shared->queue.empty() && !m_shared->running && m_shared->undelivered == 0;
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

void PdfRenderer::deliver(quint64 generation, qint64 pageIndex, const QImage& image)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        --m_shared->undelivered;
        if (generation != m_shared->generation)
            return;
    }
    m_cache->insert(pageIndex, image);
    emit pageRendered(pageIndex, image);
}

void PdfRenderer::deliverFailure(quint64 generation, qint64 pageIndex, Failure failure)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        --m_shared->undelivered;
        if (generation != m_shared->generation)
            return;
    }
    m_failures.insert(pageIndex, failure);
    emit pageFailed(pageIndex, failure);
}

} // namespace markwell
