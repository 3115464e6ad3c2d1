// SPDX-License-Identifier: GPL-3.0-or-later
// The supervising thread: one job at a time to the worker, within its
// budgets, and the worker ended when it hangs or the renderer goes away.
#include "platform/RenderSupervisor.h"

#include "render/RenderChannel.h"

#include <QMutexLocker>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace markwell::render {

static_assert(kPixelFormatRgb32 == QImage::Format_RGB32);

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds systemProcessCpuTime(qint64 pid)
{
    clockid_t clock;
    timespec used {};
    if (::clock_getcpuclockid(pid_t(pid), &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return std::chrono::nanoseconds::zero();
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

} // namespace

PdfRenderer::Clocks withSystemClocks(PdfRenderer::Clocks clocks)
{
    if (!clocks.processCpuTime)
        clocks.processCpuTime = systemProcessCpuTime;
    if (!clocks.now)
        clocks.now = [] { return Clock::now(); };
    return clocks;
}

namespace {

QMutex aheadMutex;
std::unique_ptr<WorkerAhead> ahead; // guarded by aheadMutex

} // namespace

WorkerAhead::~WorkerAhead()
{
    if (documentFd >= 0)
        ::close(documentFd);
}

void startWorkerAhead(qint64 memoryBudget)
{
    auto started = std::make_unique<WorkerAhead>();
    started->memoryBudget = memoryBudget;
    if (!started->process.start(workerProgram(), memoryBudget))
        return;
    QMutexLocker lock(&aheadMutex);
    ahead = std::move(started);
}

void handDocumentAhead(const QByteArray& data)
{
    QMutexLocker lock(&aheadMutex);
    if (!ahead || !ahead->data.isEmpty() || data.isEmpty())
        return;
    const int fd = makeSharedFile("markwell-document", data.constData(), size_t(data.size()));
    if (fd < 0)
        return;
    Request open;
    open.kind = Request::Open;
    open.size = data.size();
    if (!sendMessage(ahead->process.socket(), &open, sizeof open, fd)) {
        ::close(fd);
        ahead.reset();
        return;
    }
    ahead->data = data;
    ahead->documentFd = fd;
}

std::unique_ptr<WorkerAhead> takeWorkerAhead(const QByteArray& data, qint64 memoryBudget)
{
    QMutexLocker lock(&aheadMutex);
    if (!ahead || ahead->data.isEmpty() || ahead->data.constData() != data.constData()
        || ahead->data.size() != data.size() || ahead->memoryBudget != memoryBudget)
        return nullptr;
    return std::move(ahead);
}

void endWorkerAhead()
{
    std::unique_ptr<WorkerAhead> ended;
    {
        QMutexLocker lock(&aheadMutex);
        ended = std::move(ahead);
    }
}

qint64 workerAheadProcessId()
{
    QMutexLocker lock(&aheadMutex);
    return ahead ? ahead->process.pid() : 0;
}

SharedState::SharedState()
    : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

SharedState::~SharedState()
{
    ::close(wakeFd);
}

void SharedState::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

bool sendRenderRequest(int socket, quint64 workerJob, const Job& job, bool wait)
{
    Request request;
    request.kind = Request::Render;
    request.job = workerJob;
    request.page = job.pageIndex;
    request.width = job.pixelSize.width();
    request.height = job.pixelSize.height();
    if (wait)
        return sendMessage(socket, &request, sizeof request);
    ssize_t n;
    do
        n = ::send(socket, &request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof request);
}

void TransferMapping::reset()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

bool TransferMapping::map(int fd, qint64 size)
{
    reset();
    struct stat st { };
    if (size <= 0 || ::fstat(fd, &st) != 0 || st.st_size < size)
        return false;
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK))
        return false;
    void* data = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return false;
    m_data = data;
    m_size = size_t(size);
    return true;
}

QImage TransferMapping::copyImage(QSize size, qint64 bytesPerLine, int format) const
{
    // Other formats may have more bytes a pixel than the rows were checked for.
    const bool paintedAsIs = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    if (!m_data || !paintedAsIs || size.width() <= 0 || size.height() <= 0 || bytesPerLine < qint64(size.width()) * 4
        || bytesPerLine % 4 != 0 || bytesPerLine > qint64(m_size) / size.height())
        return {};
    return QImage(
        static_cast<const uchar*>(m_data), size.width(), size.height(), qsizetype(bytesPerLine), QImage::Format(format))
        .copy();
}

Supervisor::Supervisor(std::shared_ptr<SharedState> shared, Post post, PdfRenderer::Clocks clocks)
    : m_shared(std::move(shared))
    , m_post(std::move(post))
    , m_clocks(withSystemClocks(std::move(clocks)))
    , m_program(workerProgram())
{
}

Supervisor::~Supervisor()
{
    m_worker.kill();
    if (m_documentFd >= 0)
        ::close(m_documentFd);
}

void Supervisor::run()
{
    QMutexLocker lock(&m_shared->mutex);
    for (;;) {
        if (m_shared->quit)
            return;
        // A job the UI thread sent is in the worker's hands already: it goes
        // first, whatever changed since.
        if (m_shared->sentJob != 0) {
            const Job job = *m_shared->running;
            const quint64 sent = std::exchange(m_shared->sentJob, 0);
            if (m_shared->abortRunning)
                m_shared->wake(); // renderOnce sees the abort at its first wait
            lock.unlock();
            Outcome outcome = render(job, sent);
            lock.relock();
            finish(job, std::move(outcome));
            continue;
        }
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
            std::unique_ptr<WorkerAhead> ahead = std::move(m_shared->workerAhead);
            lock.unlock();
            if (m_documentFd >= 0)
                ::close(m_documentFd);
            if (ahead && ahead->data.constData() == data.constData() && ahead->data.size() == data.size()
                && ahead->memoryBudget == m_budget.memoryBytes) {
                // Started ahead with this very document: it has it open.
                m_worker = std::move(ahead->process);
                m_shared->workerPid = m_worker.pid();
                m_transfer.reset();
                m_documentFd = std::exchange(ahead->documentFd, -1);
                m_workerHasDocument = true;
            } else {
                m_documentFd
                    = data.isEmpty() ? -1 : makeSharedFile("markwell-document", data.constData(), size_t(data.size()));
                m_workerHasDocument = false;
            }
            ahead.reset();
            m_documentSize = data.size();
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
            lock.relock();
            waitWhileIdle(lock);
            continue;
        }
        const Job job = m_shared->queue.front();
        m_shared->queue.pop_front();
        if (job.generation != m_documentGeneration)
            continue;
        m_shared->running = job;
        m_shared->abortRunning = false;
        lock.unlock();

        Outcome outcome = render(job, 0);

        lock.relock();
        finish(job, std::move(outcome));
    }
}

void Supervisor::finish(const Job& job, Outcome outcome)
{
    m_shared->running.reset();
    const bool aborted = std::exchange(m_shared->abortRunning, false);
    if (aborted || std::holds_alternative<Aborted>(outcome) || job.generation != m_shared->generation)
        return;
    m_shared->undelivered.push_back(job);
    m_post(job, std::move(outcome));
}

bool Supervisor::ensureWorker()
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

void Supervisor::stopWorker()
{
    m_worker.kill();
    m_shared->workerPid = 0;
    m_workerHasDocument = false;
}

// Sleeps until the renderer wakes us, offering the idle worker to the UI
// thread meanwhile; a worker that ends meanwhile is reaped (and started
// again by the caller). Called and returns with `lock` held.
void Supervisor::waitWhileIdle(QMutexLocker<QMutex>& lock)
{
    if (!m_shared->queue.empty() || m_shared->quit)
        return;
    if (m_worker.isRunning() && m_workerHasDocument && m_documentGeneration == m_shared->generation
        && m_budgetGeneration == m_shared->budgetGeneration)
        m_shared->idleWorkerSocket = m_worker.socket();
    lock.unlock();
    pollfd fds[2] = { { m_shared->wakeFd, POLLIN, 0 }, { m_worker.socket(), POLLIN, 0 } };
    const nfds_t count = m_worker.isRunning() ? 2 : 1;
    while (::poll(fds, count, -1) < 0 && errno == EINTR) { }
    quint64 value;
    [[maybe_unused]] const ssize_t n = ::read(m_shared->wakeFd, &value, sizeof value);
    lock.relock();
    // Closed only once nobody can send to it any more.
    m_shared->idleWorkerSocket = -1;
    // An idle worker says nothing unless the UI thread gave it a job: it ended.
    if (count == 2 && fds[1].revents && m_shared->sentJob == 0)
        stopWorker();
}

// A worker that ended before it took the job up did not end because of the
// page (it may have been killed while idle): the job gets a second worker.
Outcome Supervisor::render(const Job& job, quint64 sentJob)
{
    bool retry = false;
    Outcome outcome = renderOnce(job, sentJob, &retry);
    if (retry)
        outcome = renderOnce(job, 0, &retry);
    return retry ? Outcome(PdfRenderer::Failure::Broken) : outcome;
}

Outcome Supervisor::renderOnce(const Job& job, quint64 sentJob, bool* retry)
{
    *retry = false;
    Request request;
    request.job = sentJob;
    if (sentJob == 0) {
        if (!ensureWorker())
            return PdfRenderer::Failure::NoWorker;
        request.job = ++m_shared->lastWorkerJob;
        if (!sendRenderRequest(m_worker.socket(), request.job, job, true)) {
            stopWorker();
            *retry = true;
            return PdfRenderer::Failure::Broken;
        }
    }
    // A job the UI thread sent has its budgets counted from here, later than
    // its start by this thread's wake-up.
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
            return PdfRenderer::Failure::TooExpensive;
        }
        std::chrono::nanoseconds wait = std::min<std::chrono::nanoseconds>(
            { cpuBudget - used, wallDeadline - now, std::chrono::milliseconds(100) });
        if (abortDeadline)
            wait = std::min<std::chrono::nanoseconds>(wait, *abortDeadline - now);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        pollfd fds[2] = { { m_shared->wakeFd, POLLIN, 0 }, { m_worker.socket(), POLLIN, 0 } };
        const int ready = ::poll(fds, 2, int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())));
        if (ready < 0 && errno != EINTR)
            return PdfRenderer::Failure::Broken;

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
                    return PdfRenderer::Failure::Broken;
                }
                // Killed by someone else: the system's out-of-memory killer.
                return end == WorkerProcess::End::Crashed ? PdfRenderer::Failure::Broken
                                                          : PdfRenderer::Failure::TooExpensive;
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
                if (QSize(reply.width, reply.height) != job.pixelSize)
                    return PdfRenderer::Failure::Broken;
                QImage image = m_transfer.copyImage(job.pixelSize, reply.bytesPerLine, reply.format);
                if (image.isNull())
                    return PdfRenderer::Failure::Broken;
                return image;
            }
            case Reply::Failed:
                return PdfRenderer::Failure::Broken;
            case Reply::OutOfMemory:
                return PdfRenderer::Failure::TooExpensive;
            case Reply::Aborted:
                return Aborted {};
            }
            if (fd >= 0)
                ::close(fd);
            continue;
        }
    }
}

} // namespace markwell::render
