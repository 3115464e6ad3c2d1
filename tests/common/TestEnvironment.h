// SPDX-License-Identifier: GPL-3.0-or-later
// Test main that points every per-user folder at a fresh temporary folder
// before Qt starts, so tests never touch the real user's data or settings.
#pragma once

#include <QString>
#include <QTest>

namespace markwell::test {

// Sets HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR below a new temporary folder and selects the offscreen
// platform unless one is set. Returns the temporary root (removed at exit).
QString isolateUserFolders();

} // namespace markwell::test

// Like QTEST_MAIN, with isolated user folders. AppType is QCoreApplication,
// QGuiApplication or QApplication.
#define MARKWELL_TEST_MAIN(TestClass, AppType)                  \
    int main(int argc, char** argv)                             \
    {                                                           \
        markwell::test::isolateUserFolders();                   \
        AppType app(argc, argv);                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                \
        TestClass tc;                                           \
        QTEST_SET_MAIN_SOURCE_PATH                              \
        return QTest::qExec(&tc, argc, argv);                   \
    }
