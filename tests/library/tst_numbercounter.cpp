// SPDX-License-Identifier: GPL-3.0-or-later
// The shared running number under several processes at once and after kills.
#include "common/TestEnvironment.h"

#include "library/NumberCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace markwell;

namespace {

// Child mode: "--take ROOT YEAR COUNT" takes COUNT numbers one by one and
// prints each ("YEAR SEQUENCE") as soon as it is its own; COUNT 0 runs until killed.
int takeNumbers(const QStringList& arguments)
{
    const NumberCounter counter(arguments.at(2));
    const int year = arguments.at(3).toInt();
    const int count = arguments.at(4).toInt();
    for (int i = 0; count == 0 || i < count; ++i) {
        const auto taken = counter.take(year);
        if (!taken) {
            std::fprintf(stderr, "%s\n", qPrintable(taken.error().description()));
            return 1;
        }
        std::printf("%d %lld\n", taken.value().first().year, static_cast<long long>(taken.value().first().sequence));
        std::fflush(stdout);
    }
    return 0;
}

QList<RunningNumber> parseNumbers(const QByteArray& output)
{
    QList<RunningNumber> numbers;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            numbers.append({ parts[0].toInt(), parts[1].toLongLong() });
    }
    return numbers;
}

QStringList childArguments(const QString& root, int year, int count)
{
    return { QStringLiteral("--take"), root, QString::number(year), QString::number(count) };
}

} // namespace

class TestNumberCounter : public QObject {
    Q_OBJECT

private slots:
    // Numbers count up per year and restart at 1 in a new year; an earlier
    // year's count goes on where it stopped (a clock set back never repeats).
    void countsPerYear()
    {
        QTemporaryDir root;
        const NumberCounter counter(root.path());
        QCOMPARE(counter.peek(2025), (RunningNumber { 2025, 1 }));
        QCOMPARE(counter.take(2025, 3).value(), QList<RunningNumber>({ { 2025, 1 }, { 2025, 2 }, { 2025, 3 } }));
        QCOMPARE(counter.take(2026).value(), QList<RunningNumber>({ { 2026, 1 } }));
        QCOMPARE(counter.take(2025).value(), QList<RunningNumber>({ { 2025, 4 } }));
        QCOMPARE(counter.peek(2026), (RunningNumber { 2026, 2 }));
        QFile file(QDir(root.path()).filePath(NumberCounter::fileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("2025 4\n2026 1\n"));
    }

    // A damaged counter hands out nothing rather than guess.
    void damagedCounter()
    {
        QTemporaryDir root;
        QFile file(QDir(root.path()).filePath(NumberCounter::fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2026 zwölf\n");
        file.close();
        const auto taken = NumberCounter(root.path()).take(2026);
        QVERIFY(!taken.ok());
        QCOMPARE(taken.error().kind(), ErrorKind::counterUnusable);
    }

    // Several processes taking numbers at the same time: every number once,
    // none left out.
    void concurrentProcesses()
    {
        QTemporaryDir root;
        constexpr int processes = 6;
        constexpr int each = 40;
        QList<QProcess*> children;
        for (int i = 0; i < processes; ++i) {
            auto* child = new QProcess(this);
            child->start(QCoreApplication::applicationFilePath(), childArguments(root.path(), 2026, each));
            children.append(child);
        }
        QSet<qint64> seen;
        for (QProcess* child : children) {
            QVERIFY(child->waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
            QCOMPARE(child->exitCode(), 0);
            const QList<RunningNumber> numbers = parseNumbers(child->readAllStandardOutput());
            QCOMPARE(numbers.size(), each);
            for (const RunningNumber& number : numbers) {
                QCOMPARE(number.year, 2026);
                QVERIFY2(!seen.contains(number.sequence), qPrintable(QString::number(number.sequence)));
                seen.insert(number.sequence);
            }
            delete child;
        }
        QCOMPARE(seen.size(), processes * each);
        for (qint64 n = 1; n <= processes * each; ++n)
            QVERIFY(seen.contains(n));
    }

    // kill -9 at whatever moment the child is in: the numbers it reported
    // are never handed out again (a gap is allowed).
    void killedProcesses()
    {
        QTemporaryDir root;
        QSet<qint64> handedOut;
        for (int round = 0; round < 5; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), childArguments(root.path(), 2026, 0));
            QByteArray output;
            // Kill after a different number of reports each round.
            while (parseNumbers(output).size() < 3 + round * 7) {
                QVERIFY(child.waitForReadyRead(MARKWELL_TRY_TIMEOUT_MS));
                output += child.readAllStandardOutput();
            }
            child.kill();
            QVERIFY(child.waitForFinished(MARKWELL_TRY_TIMEOUT_MS));
            output += child.readAllStandardOutput();
            for (const RunningNumber& number : parseNumbers(output)) {
                QVERIFY(!handedOut.contains(number.sequence));
                handedOut.insert(number.sequence);
            }
            const auto next = NumberCounter(root.path()).take(2026);
            QVERIFY2(next.ok(), qPrintable(next.ok() ? QString() : next.error().description()));
            QVERIFY2(!handedOut.contains(next.value().first().sequence),
                qPrintable(QString::number(next.value().first().sequence)));
            handedOut.insert(next.value().first().sequence);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--take") == 0) {
        QCoreApplication app(argc, argv);
        return takeNumbers(app.arguments());
    }
    markwell::test::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestNumberCounter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numbercounter.moc"
