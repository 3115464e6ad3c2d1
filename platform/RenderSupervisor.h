// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer's supervising thread and the state it shares with the
// renderer: hands the queued page jobs to the worker process one at a time,
// waits for each within its budget, and ends the worker when it does not
// answer in time or the renderer goes away.
#pragma once

#include "platform/PdfRenderer.h"
#include "platform/WorkerProcess.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace markwell::render {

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

// A worker started before its renderer, which may have been handed a
// document already (see PdfRenderer::startWorkerAhead).
struct WorkerAhead {
    WorkerAhead() = default;
    ~WorkerAhead();
    WorkerAhead(const WorkerAhead&) = delete;
    WorkerAhead& operator=(const WorkerAhead&) = delete;

    WorkerProcess process;
    qint64 memoryBudget = 0;
    QByteArray data; // the document handed over; empty before
    int documentFd = -1; // the memfd holding `data`, owned
};

// The one worker started ahead in this process, while nobody took it:
// started on the thread that lives longest (the worker ends with the thread
// that started it), handed a document from any thread.
void startWorkerAhead(qint64 memoryBudget);
void handDocumentAhead(const QByteArray& data);
// The worker ahead when it was handed exactly these bytes (the same
// buffer) and started with this budget; null otherwise, and the slot is
// then left as it was.
std::unique_ptr<WorkerAhead> takeWorkerAhead(const QByteArray& data, qint64 memoryBudget);
void endWorkerAhead();
qint64 workerAheadProcessId();

// State the UI thread and the supervisor share; guarded by `mutex`. The UI
// thread wakes the supervisor through wake() after each change.
struct SharedState {
    SharedState();
    ~SharedState();
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;
    void wake();

    QMutex mutex;
    const int wakeFd;
    bool quit = false;
    quint64 generation = 0; // bumped by every setDocument
    QByteArray data; // file bytes of the current generation
    std::deque<Job> queue; // visible jobs first, then prefetches
    std::optional<Job> running;
    bool abortRunning = false;
    PdfRenderer::Budget budget;
    quint64 budgetGeneration = 0; // bumped by every setBudget
    // Jobs whose results are posted to the UI thread, not yet handled: a
    // request for one of them waits for its result instead of rendering again.
    std::vector<Job> undelivered;
    // Taken over with the document of the current generation: it has the
    // document open already.
    std::unique_ptr<WorkerAhead> workerAhead;
    std::atomic<qint64> workerPid { 0 };
    // The idle worker's socket while the supervisor sleeps with nothing to
    // do and the worker has the current document open, else -1. A visible
    // page then goes to the worker straight from the UI thread, without
    // waking the supervisor first; the socket stays open while set.
    int idleWorkerSocket = -1;
    // The worker's job number of `running` when the UI thread sent it; 0
    // once the supervisor took it over (or when it sent the job itself).
    quint64 sentJob = 0;
    std::atomic<quint64> lastWorkerJob { 0 }; // numbers the jobs sent to workers
};

// Sends the worker a render request for the job; false when it is gone (or,
// without `wait`, when it would have to wait for the worker).
bool sendRenderRequest(int socket, quint64 workerJob, const Job& job, bool wait);

// The worker's transfer buffer, mapped here too. The worker is not trusted
// with this process's memory: only a buffer sealed against shrinking is
// mapped (reading a mapping past its file's end would crash this process),
// and only an image that lies inside it is copied out.
class TransferMapping {
public:
    TransferMapping() = default;
    ~TransferMapping() { reset(); }
    TransferMapping(const TransferMapping&) = delete;
    TransferMapping& operator=(const TransferMapping&) = delete;
    void reset();
    // False (and nothing mapped) unless the memfd holds at least `size`
    // bytes and can no longer shrink.
    bool map(int fd, qint64 size);
    // A copy of the image the worker describes: `size` pixels as asked
    // for, of 4 bytes in a format painted as is, rows of `bytesPerLine`
    // inside the buffer. Null when anything does not fit.
    QImage copyImage(QSize size, qint64 bytesPerLine, int format) const;

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

// The clocks given, the system's where empty.
PdfRenderer::Clocks withSystemClocks(PdfRenderer::Clocks clocks);

class Supervisor {
public:
    // Hands a finished job's outcome on; called on the supervisor's thread
    // with the shared state locked, after `undelivered` was counted up.
    using Post = std::function<void(const Job& job, Outcome outcome)>;

    Supervisor(std::shared_ptr<SharedState> shared, Post post, PdfRenderer::Clocks clocks);
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;
    // Until the shared state says quit.
    void run();

private:
    bool ensureWorker();
    void stopWorker();
    void waitWhileIdle(QMutexLocker<QMutex>& lock);
    // `sentJob` is the worker's job number when the UI thread sent the job
    // already, else 0.
    Outcome render(const Job& job, quint64 sentJob);
    Outcome renderOnce(const Job& job, quint64 sentJob, bool* retry);
    // Called with the shared state locked.
    void finish(const Job& job, Outcome outcome);

    std::shared_ptr<SharedState> m_shared;
    const Post m_post;
    const PdfRenderer::Clocks m_clocks;
    const QString m_program;
    WorkerProcess m_worker;
    TransferMapping m_transfer;
    PdfRenderer::Budget m_budget;
    quint64 m_budgetGeneration = 0;
    quint64 m_documentGeneration = 0;
    int m_documentFd = -1; // memfd with the document's bytes, handed to every worker
    qint64 m_documentSize = 0;
    bool m_workerHasDocument = false;
    bool m_startEagerly = false;
};

} // namespace markwell::render
