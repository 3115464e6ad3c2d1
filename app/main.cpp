// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: checks for a display, then opens the main window.
#include "app/MainWindow.h"
#include "app/TerminationHandler.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

const char noDisplayText[] = "Markwell needs a graphical display, but none could be opened.\n"
                             "Start it from a desktop session, or under a virtual display:\n"
                             "  xvfb-run -a scripts/run\n";

// Qt ends the process with a fatal message when no platform plugin can
// connect; say what to do instead of aborting with a core dump.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) {
        std::fputs(noDisplayText, stderr);
        std::_Exit(2);
    }
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fputs(noDisplayText, stderr);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Markwell"));
    QApplication::setOrganizationName(QStringLiteral("Markwell"));
    QApplication::setDesktopFileName(QStringLiteral("markwell"));
    const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationDisplayName(QStringLiteral("Markwell"));

    markwell::TerminationHandler termination; // SIGTERM/SIGINT close the window and end normally

    markwell::MainWindow window;
    window.show();
    // Start-up measurement: end as soon as the window has been painted once.
    if (qEnvironmentVariableIsSet("MARKWELL_QUIT_WHEN_SHOWN"))
        QObject::connect(&window, &markwell::MainWindow::firstPainted, &app, &QApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
