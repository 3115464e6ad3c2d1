// SPDX-License-Identifier: GPL-3.0-or-later
// Test main that points every per-user folder at a fresh temporary folder
// before Qt starts, so tests never touch the real user's data or settings.
#pragma once

#include <QString>
#include <QTest>

namespace markwell::test {

// Delivers every event posted to this thread so far, and what those post in
// turn, `rounds` deep. Use it where a test must show that queued work has
// run (or that nothing follows); it never waits for a clock.
void processPostedEvents(int rounds = 4);

// Sets HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR below a new temporary folder and selects the offscreen
// platform unless one is set. Returns the temporary root (removed at exit).
QString isolateUserFolders();

// A full disk, as far as this process can tell: files may not grow beyond
// `bytes` while the object lives, so a write goes part way and the next one
// fails with EFBIG. SIGXFSZ is ignored meanwhile; both are restored at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    long long m_before = 0;
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace markwell::test

// Waits are for conditions; the timeout only tells a hang from a slow machine
// (sanitizer builds on loaded cores run many times slower), so it is long.
#define MARKWELL_TRY_TIMEOUT_MS 60000
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, MARKWELL_TRY_TIMEOUT_MS)
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, MARKWELL_TRY_TIMEOUT_MS)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, MARKWELL_TRY_TIMEOUT_MS)

// Like QTEST_MAIN, with isolated user folders. AppType is QCoreApplication,
// QGuiApplication or QApplication.
#define MARKWELL_TEST_MAIN(TestClass, AppType)   \
    int main(int argc, char** argv)              \
    {                                            \
        markwell::test::isolateUserFolders();    \
        AppType app(argc, argv);                 \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestClass tc;                            \
        QTEST_SET_MAIN_SOURCE_PATH               \
        return QTest::qExec(&tc, argc, argv);    \
    }
