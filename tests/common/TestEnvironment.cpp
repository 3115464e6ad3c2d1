// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace markwell::test {

void processPostedEvents(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        // Posted events arrive in order, so once this marker has arrived,
        // everything posted before it has been delivered.
        bool arrived = false;
        QObject marker;
        QMetaObject::invokeMethod(&marker, [&arrived] { arrived = true; }, Qt::QueuedConnection);
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QString isolateUserFolders()
{
    static QTemporaryDir root;  // lives until the test program exits
    const QString base = root.path();
    const auto setDir = [&](const char* variable, const QString& sub) {
        const QString path = base + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    };
    setDir("HOME", QStringLiteral("home"));
    setDir("XDG_DATA_HOME", QStringLiteral("data"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("config"));
    setDir("XDG_CACHE_HOME", QStringLiteral("cache"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return base;
}

} // namespace markwell::test
