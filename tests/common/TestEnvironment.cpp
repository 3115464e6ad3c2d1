// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>

#include <sys/resource.h>

namespace markwell::test {

// Each round delivers every event posted before it. Further rounds also deliver events that the
// handlers of earlier rounds posted.
void processPostedEvents(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        // Posted events arrive in order, so once this marker has arrived,
        // everything posted before it has been delivered.
        bool arrived = false;
        // The marker outlives the wait, so the queued call is not dropped along with its receiver.
        QObject marker;
        QMetaObject::invokeMethod(
            &marker, [&arrived] { arrived = true; }, Qt::QueuedConnection);
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QString isolateUserFolders()
{
    // The directory is shared, so every call points the variables at the same folders.
    static QTemporaryDir root; // lives until the test program exits
    const QString base = root.path();
    const auto setDir = [&](const char* variable, const QString& sub) {
        const QString path = base + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        // Access is owner-only (0700), which XDG_RUNTIME_DIR requires.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    };
    setDir("HOME", QStringLiteral("home"));
    setDir("XDG_DATA_HOME", QStringLiteral("data"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("config"));
    setDir("XDG_CACHE_HOME", QStringLiteral("cache"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    // A platform the caller set is kept; otherwise offscreen lets windows work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return base;
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_before = static_cast<long long>(limit.rlim_cur);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the test
    // program.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. A value above the hard limit makes setrlimit fail, and the
    // object then stays inactive.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    if (m_active && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        // Puts back the soft limit read in the constructor, keeping the current hard limit.
        limit.rlim_cur = static_cast<rlim_t>(m_before);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (m_oldHandler)
        std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace markwell::test
