// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TestEnvironment.h"

#include "library/IncomingJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace markwell;

namespace {

// Provides one fully filled entry: Berlin local time, umlauts in both paths, a page list and a
// 64-character hash. The fileFormat bytes are exactly these fields.
JournalEntry entry()
{
    return { QStringLiteral("2026-00017"), QDateTime(QDate(2026, 3, 5), QTime(7, 4, 9), QTimeZone("Europe/Berlin")),
        QStringLiteral("/scans/Rechnung März.pdf"), QStringLiteral("/eingang/Rechnung März.pdf"),
        QStringLiteral("1-3, 7"), QStringLiteral("Eingang"), QStringLiteral("MK"),
        QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") };
}

// Returns an empty array if the file cannot be opened, so a missing journal makes the comparison
// fail rather than the test crash.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestIncomingJournal : public QObject {
    Q_OBJECT

private slots:
    // The exact bytes: BOM, header, one CRLF line per entry.
    void fileFormat()
    {
        QTemporaryDir root;
        // The first append creates the file and writes the BOM and header before the entry.
        QVERIFY(appendToJournal(root.path(), entry()).ok());
        JournalEntry unnumbered = entry();
        // A cleared number shows up as an empty first field in the expected line.
        unnumbered.number.clear();
        // This name contains both the field separator and quotes. The expected line wraps it in
        // quotes and doubles the inner ones.
        unnumbered.stampName = QStringLiteral("Bezahlt; \"bar\"");
        QVERIFY(appendToJournal(root.path(), unnumbered).ok());
        // Names a spreadsheet would take for formulas stay text.
        JournalEntry formula = unnumbered;
        formula.stampName = QStringLiteral("=HYPERLINK(\"x\")");
        // A leading minus is guarded too: the expected field is '-MK.
        formula.initials = QStringLiteral("-MK");
        QVERIFY(appendToJournal(root.path(), formula).ok());
        // The expected bytes are a UTF-8 BOM, then CRLF endings, dates as dd.MM.yyyy and times as
        // HH:mm:ss. The formula name gets an apostrophe prefix and is then quoted because it
        // contains quotes.
        const QByteArray expected = QByteArray("\xEF\xBB\xBF")
            + "Nr;Datum;Uhrzeit;Quelle;Ausgabe;Seiten;Stempel;K\xC3\xBCrzel;SHA-256\r\n"
              "2026-00017;05.03.2026;07:04:09;/scans/Rechnung M\xC3\xA4rz.pdf;/eingang/Rechnung M\xC3\xA4rz.pdf;"
              "1-3, 7;Eingang;MK;e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\r\n"
              ";05.03.2026;07:04:09;/scans/Rechnung M\xC3\xA4rz.pdf;/eingang/Rechnung M\xC3\xA4rz.pdf;"
              "1-3, 7;\"Bezahlt; \"\"bar\"\"\";MK;e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\r\n"
              ";05.03.2026;07:04:09;/scans/Rechnung M\xC3\xA4rz.pdf;/eingang/Rechnung M\xC3\xA4rz.pdf;"
              "1-3, "
              "7;\"'=HYPERLINK(\"\"x\"\")\";'-MK;e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\r\n";
        QCOMPARE(readAll(QDir(root.path()).filePath(journal::fileName)), expected);
    }

    // A line torn by a crash is closed before the next one is written.
    void tornLine()
    {
        QTemporaryDir root;
        const QString path = QDir(root.path()).filePath(journal::fileName);
        QVERIFY(appendToJournal(root.path(), entry()).ok());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            // This write has no line end, the way a process killed mid-write would leave the file.
            file.write("2026-00018;05.03.2026;07:0");
        }
        QVERIFY(appendToJournal(root.path(), entry()).ok());
        const QList<QByteArray> lines = readAll(path).split('\n');
        // Splitting on '\n' leaves an empty element after the final CRLF, which is why the count
        // is five and not four.
        QCOMPARE(lines.size(), 5); // header, entry, torn, entry, and the empty rest
        // The torn text is kept as it is and only gains a line end; the '\r' remains because the
        // split was on '\n' alone.
        QCOMPARE(lines[2], QByteArray("2026-00018;05.03.2026;07:0\r"));
        // journal::line includes the CRLF, so the '\n' removed by split is added back before
        // comparing.
        QCOMPARE(lines[3] + '\n', journal::line(entry()));
    }

    // The indices are zero-based page numbers, possibly unsorted or repeated. The text is
    // one-based, sorted, without repeats, with each run of consecutive pages (even two) written as
    // a range.
    void pageLists_data()
    {
        QTest::addColumn<QList<qint64>>("indices");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QList<qint64> { 0 } << "1";
        // Example: 0, 1, 2 → 1-3; 6 → 7; 9, 10 → 10-11; the leading 6 is sorted into place.
        QTest::newRow("ranges") << QList<qint64> { 6, 0, 1, 2, 9, 10 } << "1-3, 7, 10-11";
        QTest::newRow("repeats") << QList<qint64> { 3, 3, 4 } << "4-5";
        QTest::newRow("none") << QList<qint64> {} << "";
    }

    void pageLists()
    {
        QFETCH(QList<qint64>, indices);
        QFETCH(QString, text);
        QCOMPARE(journal::pageListText(indices), text);
    }

    void sha256()
    {
        QTemporaryDir root;
        const QString path = QDir(root.path()).filePath(QStringLiteral("a.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        // The digest is expected as 64 lowercase hex characters, not as raw bytes.
        QCOMPARE(journal::sha256OfFile(path).value(),
            QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // A file that cannot be read gives an error result instead of a digest.
        QVERIFY(!journal::sha256OfFile(path + QStringLiteral(".missing")).ok());
    }
};

MARKWELL_TEST_MAIN(TestIncomingJournal, QCoreApplication)
#include "tst_incomingjournal.moc"
