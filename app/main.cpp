// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: checks for a display, then opens the main window.
#include <QApplication>
#include <QMainWindow>

#include <cstdio>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fputs("Markwell needs a graphical display, but none was found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                   "Start it from a desktop session, or under a virtual display:\n"
                   "  xvfb-run -a scripts/run\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Markwell"));
    QApplication::setOrganizationName(QStringLiteral("Markwell"));
    QApplication::setApplicationDisplayName(QStringLiteral("Markwell"));
    QMainWindow window;
    window.show();
    return app.exec();
}
