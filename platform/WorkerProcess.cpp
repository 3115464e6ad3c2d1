// SPDX-License-Identifier: GPL-3.0-or-later
// Starting, ending and reaping the render worker process.
#include "platform/WorkerProcess.h"

#include "platform/HugePageHeap.h"
#include "render/RenderChannel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// The process environment, copied into each spawned worker's environment.
extern char** environ;

namespace markwell::render {

WorkerProcess::~WorkerProcess()
{
    kill();
}

// The source is left with -1 for both, so its destructor's kill() does nothing.
WorkerProcess::WorkerProcess(WorkerProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_socket(std::exchange(other.m_socket, -1))
{
}

WorkerProcess& WorkerProcess::operator=(WorkerProcess&& other) noexcept
{
    if (this != &other) {
        kill();
        m_pid = std::exchange(other.m_pid, -1);
        m_socket = std::exchange(other.m_socket, -1);
    }
    return *this;
}

bool WorkerProcess::start(const QString& program, qint64 memoryBudget)
{
    kill();
    if (program.isEmpty())
        return false;
    int ends[2];
    // SEQPACKET keeps each message's boundaries. Close-on-exec keeps both ends out of the child,
    // which gets its end only through the dup2 below, because dup2 clears that flag on the copy.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    int childEnd = ends[1];
    if (childEnd == kWorkerSocketFd) {
        // dup2 onto itself would keep close-on-exec set.
        childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kWorkerSocketFd + 1);
        ::close(ends[1]);
        if (childEnd < 0) {
            ::close(ends[0]);
            return false;
        }
    }

    const pid_t pid = spawnWorker(
        { QFile::encodeName(program), QByteArrayLiteral("--memory-budget"), QByteArray::number(memoryBudget) },
        { { childEnd, kWorkerSocketFd } });
    ::close(childEnd);
    if (pid < 0) {
        ::close(ends[0]);
        return false;
    }
    m_pid = pid;
    m_socket = ends[0];
    return true;
}

void WorkerProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    waitForEnd();
}

// Polls waitpid without blocking up to 2000 times, 1 ms apart, so for about two seconds. A waitpid
// error other than EINTR counts as Crashed. When nothing is running the loop is skipped and
// Crashed is returned.
WorkerProcess::End WorkerProcess::reap()
{
    // A worker closes its socket on its way out; should it still be there
    // after a while (it sent something unreadable), it is ended.
    for (int i = 0; i < 2000 && m_pid > 0; ++i) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno != EINTR)) {
            if (m_socket >= 0)
                ::close(m_socket);
            m_socket = -1;
            m_pid = -1;
            return r < 0 ? End::Crashed : endOf(status);
        }
        ::usleep(1000);
    }
    // A worker still running after the polls is killed and reaped, and is reported as Crashed even
    // though it ends by SIGKILL.
    kill();
    return End::Crashed;
}

WorkerProcess::End WorkerProcess::waitForEnd()
{
    // The socket is closed before the blocking wait, so it is gone even when nothing was running
    // (reported as Killed).
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    if (m_pid <= 0)
        return End::Killed;
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(m_pid, &status, 0);
    while (r < 0 && errno == EINTR);
    m_pid = -1;
    return r < 0 ? End::Crashed : endOf(status);
}

// kOutOfMemoryExit or SIGABRT map to OutOfMemory and SIGKILL maps to Killed. Any other exit or
// signal, including a clean exit 0, maps to Crashed.
WorkerProcess::End WorkerProcess::endOf(int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryExit)
        return End::OutOfMemory;
    // Poppler aborts when an allocation fails, as does an uncaught bad_alloc.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT)
        return End::OutOfMemory;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return End::Killed;
    return End::Crashed;
}

pid_t spawnWorker(QList<QByteArray> arguments, const std::vector<std::pair<int, int>>& descriptors)
{
    // `arguments` is taken by value so its buffers give writable char* that live until posix_spawn
    // returns, as argv needs.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QByteArray heap = markwell::hugePageHeapEnvironment();
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    // The huge-page entry is added only when it is non-empty; the other entries point into environ
    // itself.
    if (!heap.isEmpty())
        environment.push_back(heap.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [from, to] : descriptors)
        posix_spawn_file_actions_adddup2(&actions, from, to);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    // Without POSIX_SPAWN_SETSIGMASK the child would inherit this thread's blocked signals; the
    // empty set unblocks all of them.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // argv[0] is used as a path, with no PATH search. posix_spawn returns an error number instead
    // of setting errno, so only 0 means started.
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

namespace {

// Returns the absolute path of the first candidate that is an executable regular file, else an
// empty string. Without an application object the folder comes from the /proc/self/exe link.
QString helperProgram(const QString& name, const QString& buildPath)
{
    // The program's folder as the application object would give it.
    const QString appDir = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    const QString candidates[] = {
        appDir + QLatin1Char('/') + name,
        appDir + QStringLiteral("/" MARKWELL_RENDER_WORKER_FROM_BINDIR "/") + name,
        buildPath,
    };
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

} // namespace

QString workerProgram()
{
    return helperProgram(QStringLiteral("markwell-render"), QStringLiteral(MARKWELL_RENDER_WORKER_BUILD_PATH));
}

QString signatureCheckProgram()
{
    return helperProgram(QStringLiteral("markwell-signatures"), QStringLiteral(MARKWELL_SIGNATURE_CHECK_BUILD_PATH));
}

} // namespace markwell::render
