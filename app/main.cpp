// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: checks for a display, then opens the main window.
#include "app/MainWindow.h"
#include "app/StampCommand.h"
#include "app/TerminationHandler.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

const char usageText[] = "Aufruf: markwell\n"
                         "        markwell stamp [OPTIONEN] EINGABE.pdf -o AUSGABE.pdf\n"
                         "\n"
                         "Ohne Argumente öffnet Markwell sein Fenster. \"markwell stamp\" stempelt\n"
                         "PDF-Dateien ohne Fenster; Näheres: markwell stamp --help\n";

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Markwell"));
    QCoreApplication::setOrganizationName(QStringLiteral("Markwell"));
}

// The command line's output is its own lines; Qt's notes (such as a missing
// runtime folder) are not for its reader.
void quietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Stamping from the command line draws the built-in stamps with fonts but
// never shows anything, so it runs on the offscreen platform: no display.
int runStamp(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessageHandler);
    setNames();
    QGuiApplication app(argc, argv);
    return markwell::runStampCommand(app.arguments().mid(2));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "stamp") == 0)
        return runStamp(argc, argv);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (!hasDisplay()) {
        std::fputs(noDisplayText, stderr);
        return 2;
    }
    setNames();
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
