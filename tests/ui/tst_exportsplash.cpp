// SPDX-License-Identifier: GPL-3.0-or-later
// The export splash: countdown arithmetic, its texts, the view on a fake
// clock, and the overlay the window shows while saving is held back.
#include "common/ManualScheduler.h"
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "model/DocumentActions.h"
#include "ui/ContentView.h"
#include "ui/Countdown.h"
#include "ui/ExportSplashView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTemporaryDir>

using namespace markwell;

class TestExportSplash : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void countdown_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("remaining");
        QTest::newRow("full at start") << 0.0 << 60.0 << 1.0 << 60.0;
        QTest::newRow("half way") << 15.0 << 60.0 << 0.75 << 45.0;
        QTest::newRow("just over") << 60.0 << 60.0 << 0.0 << 0.0;
        QTest::newRow("long over") << 600.0 << 60.0 << 0.0 << 0.0;
        QTest::newRow("clock set back") << -30.0 << 60.0 << 1.0 << 60.0;
        QTest::newRow("zero duration at start") << 0.0 << 0.0 << 1.0 << 0.0;
        QTest::newRow("zero duration half of minimum") << 0.005 << 0.0 << 0.5 << 0.0;
        QTest::newRow("zero duration after minimum") << 0.01 << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative duration") << 1.0 << -5.0 << 0.0 << 0.0;
        QTest::newRow("nan elapsed counts as none") << qQNaN() << 60.0 << 1.0 << 60.0;
    }
    void countdown()
    {
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(double, progress);
        QFETCH(double, remaining);
        const CountdownState state = countdownState(elapsed, duration);
        QVERIFY(qFuzzyCompare(1.0 + state.progress, 1.0 + progress));
        QVERIFY(qFuzzyCompare(1.0 + state.remaining, 1.0 + remaining));
    }

    void texts()
    {
        QCOMPARE(remainingSecondsText(60.0, QLocale(QLocale::German)), QStringLiteral("noch 60,0 s"));
        QCOMPARE(remainingSecondsText(59.34, QLocale(QLocale::English)), QStringLiteral("noch 59.3 s"));
        QCOMPARE(remainingSecondsText(0.0, QLocale(QLocale::German)), QStringLiteral("noch 0,0 s"));
        // The settings text keeps its point under any locale.
        QCOMPARE(splashDurationText(60.0), QStringLiteral("60.0 s"));
        QCOMPARE(splashDurationText(0.5), QStringLiteral("0.5 s"));
    }

    void viewFollowsItsClock()
    {
        qint64 now = 1000;
        ExportSplashView view(60.0, [&] { return now; });
        view.resize(1220, 800);
        QCOMPARE(view.countdownBar()->progress(), 1.0);
        QCOMPARE(view.remainingText(), QStringLiteral("noch 60,0 s"));

        // Time before the first showing does not count.
        now += 10'000;
        view.show();
        QVERIFY(view.isRefreshing());
        QCOMPARE(view.remainingText(), QStringLiteral("noch 60,0 s"));

        now += 30'000;
        view.refresh();
        QCOMPARE(view.countdownBar()->progress(), 0.5);
        QCOMPARE(view.remainingText(), QStringLiteral("noch 30,0 s"));

        now += 45'000;
        view.refresh();
        QCOMPARE(view.countdownBar()->progress(), 0.0);
        QVERIFY(!view.countdownBar()->isKnobVisible());
        QCOMPARE(view.remainingText(), QStringLiteral("noch 0,0 s"));

        view.hide();
        QVERIFY(!view.isRefreshing());
        QVERIFY(ExportSplashView::refreshIntervalMs * 30 >= 1000);
    }

    void cardIsCentredAndFixedWidth()
    {
        ExportSplashView view(60.0);
        view.resize(1400, 900);
        view.show();
        QCOMPARE(view.card()->width(), 620);
        QCOMPARE(view.card()->geometry().center().x(), view.rect().center().x());
        QVERIFY(view.card()->height() > 300);
        QVERIFY(view.card()->height() < 900);
    }

    // The window covers itself with the splash while saving is held back,
    // and removes it when the workspace opens the save dialog. The splash
    // ends when the test says so, whatever the machine's speed.
    void overlayInWindow()
    {
        QTemporaryDir dir;
        test::ScriptedDialogs dialogs;
        test::ManualScheduler splashEnd;
        ContentView view(&dialogs, WorkspaceSettings { true, 0.4 });
        view.workspace().setSplashEndScheduler(splashEnd.scheduler());
        view.resize(1300, 820);
        view.show();
        dialogs.answers = { test::writeFixturePdf(dir.path(), { test::FixturePage {} }) };
        view.workspace().document()->openPDF();
        QVERIFY(!view.exportSplash());

        view.workspace().beginExportFlow();
        QCOMPARE(splashEnd.delays, QList<int> { 400 });
        QPointer<ExportSplashView> splash = view.exportSplash();
        QVERIFY(splash);
        QCOMPARE(splash->geometry(), view.rect());
        QCOMPARE(view.children().last(), splash.data()); // stacked above everything
        QCOMPARE(splash->duration(), 0.4);
        QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(splash->graphicsEffect())); // fading in
        QTRY_VERIFY(!splash->graphicsEffect()); // fully shown
        QVERIFY(splash->isRefreshing());

        // Saving is cancelled in the dialog that follows the splash.
        splashEnd.runPending();
        QCOMPARE(view.workspace().statusText(), QStringLiteral("Speichern abgebrochen."));
        QVERIFY(!view.exportSplash());
        QTRY_VERIFY(!splash);
    }

    // A splash whose end comes before its fade-in finished fades out from
    // where it is and goes; a new one can start at once.
    void endsWhileFadingIn()
    {
        QTemporaryDir dir;
        test::ScriptedDialogs dialogs;
        test::ManualScheduler splashEnd;
        ContentView view(&dialogs, WorkspaceSettings { true, 60.0 });
        view.workspace().setSplashEndScheduler(splashEnd.scheduler());
        view.resize(1300, 820);
        view.show();
        dialogs.answers = { test::writeFixturePdf(dir.path(), { test::FixturePage {} }) };
        view.workspace().document()->openPDF();

        view.workspace().beginExportFlow();
        QPointer<ExportSplashView> first = view.exportSplash();
        QVERIFY(first);
        splashEnd.runPending();
        QVERIFY(!view.exportSplash());

        view.workspace().beginExportFlow();
        QPointer<ExportSplashView> second = view.exportSplash();
        QVERIFY(second);
        QVERIFY(second != first);
        QVERIFY(!first); // the fading one goes at once
        QVERIFY(second);
        splashEnd.runPending();
        QTRY_VERIFY(!second);
        QCOMPARE(dialogs.requests.size(), 3); // open, then two save dialogs
    }
};

MARKWELL_TEST_MAIN(TestExportSplash, QApplication)
#include "tst_exportsplash.moc"
