// SPDX-License-Identifier: GPL-3.0-or-later
// One running render worker process seen from the renderer: started with a
// socket, ended on demand (also when it hangs), its end told apart.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <utility>
#include <vector>

namespace markwell::render {

class WorkerProcess {
public:
    enum class End {
        Killed, // ended by kill()
        OutOfMemory, // hit its memory budget
        Crashed, // any other end
    };

    WorkerProcess() = default;
    ~WorkerProcess(); // kills a running worker
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    // The worker changes hands; a running one here is killed first.
    WorkerProcess(WorkerProcess&& other) noexcept;
    WorkerProcess& operator=(WorkerProcess&& other) noexcept;

    // Starts `program` with its memory budget; false (nothing running) when it
    // cannot be started.
    bool start(const QString& program, qint64 memoryBudget);
    bool isRunning() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The renderer's end of the socket; -1 when not running.
    int socket() const { return m_socket; }

    // Ends the worker at once (SIGKILL, even when stopped) and reaps it.
    void kill();
    // Reaps a worker that closed its socket by itself and tells how it ended
    // (a worker still there after two seconds is killed).
    End reap();

private:
    End waitForEnd();
    static End endOf(int status);

    pid_t m_pid = -1;
    int m_socket = -1;
};

// The worker program: beside the running program (build tree), where the
// installation puts it relative to the program, or in the build tree of the
// core library (tests and benchmarks). Empty when none exists. Works before
// the application object exists.
QString workerProgram();
// The signature check program (markwell-signatures), found as the worker.
QString signatureCheckProgram();

// Starts a worker program: `arguments` (the program first), this process's
// environment with the worker's heap on huge pages (see HugePageHeap.h), no
// blocked signals, and each (from, to) of `descriptors` as the child's `to`.
// The process id, or -1 when it cannot be started.
pid_t spawnWorker(QList<QByteArray> arguments, const std::vector<std::pair<int, int>>& descriptors);

} // namespace markwell::render
