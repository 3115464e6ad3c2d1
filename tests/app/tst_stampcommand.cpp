// SPDX-License-Identifier: GPL-3.0-or-later
// "markwell stamp" run as the real program, without a display: exit codes,
// what lands on which page, inputs left alone, damaged files among good ones.
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace markwell::test;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The page as poppler shows it at one pixel per point (display space, y down).
QImage renderPage(const QString& path, int index)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(file.readAll()));
    if (!document || index >= document->numPages())
        return {};
    return std::unique_ptr<Poppler::Page>(document->page(index))->renderToImage(72, 72);
}

int pageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(file.readAll()));
    return document ? document->numPages() : -1;
}

int imageCount(const QString& path)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    int count = 0;
    for (QPDFObjectHandle& object : pdf.getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            ++count;
    return count;
}

bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

} // namespace

class TestStampCommand : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_pdf; // three pages: letter, A4 landscape turned upright, letter
    QString m_png; // 200 × 100, red

    QString path(const QString& name) const { return m_dir.filePath(name); }

    Run stamp(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: the command must not need one.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("HOME", path("home"));
        env.insert("XDG_DATA_HOME", path("home/data"));
        env.insert("XDG_CONFIG_HOME", path("home/config"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(MARKWELL_BINARY), QStringList { QStringLiteral("stamp") } + arguments);
        if (!process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS))
            return {};
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError()) };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_pdf = writeFixturePdf(m_dir.path(),
            { FixturePage {}, FixturePage { QRectF(0, 0, 842, 595), {}, 90 }, FixturePage {} },
            { QStringLiteral("scan.pdf") });
        QFile png(path("rot.png"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(makePng(200, 100, false, 0xff0000));
    }

    // A corner, a margin and a width: every page carries the stamp there,
    // upright, the image is stored once, and the input is untouched.
    void stampsEveryPageAtItsCorner()
    {
        const QByteArray before = fileHash(m_pdf);
        const Run run = stamp({ "--stamp", "rot.png", "--position", "top-left", "--margin", "10", "--width", "100",
            "scan.pdf", "-o", "out.pdf" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("scan.pdf → out.pdf: 3 Stempel auf 3 Seiten\n"));
        QCOMPARE(fileHash(m_pdf), before);
        QCOMPARE(pageCount(path("out.pdf")), 3);
        QCOMPARE(imageCount(path("out.pdf")), 1);
        for (int page = 0; page < 3; ++page) {
            const QImage shown = renderPage(path("out.pdf"), page);
            // 100 × 50 from (10, 10) at the top left as seen, also on the turned page.
            QVERIFY2(isRed(shown.pixelColor(12, 12)), qPrintable(QString::number(page)));
            QVERIFY(isRed(shown.pixelColor(108, 58)));
            QVERIFY(!isRed(shown.pixelColor(112, 30)));
            QVERIFY(!isRed(shown.pixelColor(30, 62)));
            QVERIFY(!isRed(shown.pixelColor(shown.width() - 12, shown.height() - 12)));
        }
    }

    // Options after a --stamp belong to it; before the first, to all.
    void severalStampsWithTheirOwnPages()
    {
        const Run run = stamp({ "--width", "60", "--margin", "0", "--stamp", "rot.png", "--pages", "2-", "--position",
            "bottom-right", "--stamp", "Eingegangen am", "--pages", "1", "scan.pdf", "-o", "two.pdf" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("scan.pdf → two.pdf: 3 Stempel auf 3 Seiten\n"));
        QCOMPARE(imageCount(path("two.pdf")), 3); // the opaque PNG; the built-in and its soft mask
        const QImage first = renderPage(path("two.pdf"), 0);
        QVERIFY(!isRed(first.pixelColor(first.width() - 5, first.height() - 5)));
        for (int page : { 1, 2 }) {
            const QImage shown = renderPage(path("two.pdf"), page);
            QVERIFY(isRed(shown.pixelColor(shown.width() - 5, shown.height() - 5)));
        }
    }

    // A folder of scans: a damaged file among good ones is reported and
    // skipped, the others are written, and the exit code says so.
    void folderWithADamagedFile()
    {
        QDir().mkpath(path("in"));
        QVERIFY(QFile::copy(m_pdf, path("in/a.pdf")));
        writeNotAPdf(path("in"), QStringLiteral("b.pdf"));
        QVERIFY(QFile::copy(m_pdf, path("in/c.pdf")));
        const Run run = stamp(
            { "--stamp", "rot.png", "--pages", "1", "in/a.pdf", "in/b.pdf", "in/c.pdf", "--output-dir", "out" });
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out,
            QStringLiteral(
                "in/a.pdf → out/a.pdf: 1 Stempel auf 1 Seite\nin/c.pdf → out/c.pdf: 1 Stempel auf 1 Seite\n"));
        QVERIFY(run.err.contains(
            QStringLiteral("in/b.pdf: PDF konnte nicht geladen werden: Die Datei ist keine PDF-Datei.")));
        QVERIFY(run.err.contains(QStringLiteral("2 von 3 Dateien gestempelt, 1 gescheitert.")));
        QCOMPARE(QDir(path("out")).entryList(QDir::Files), QStringList({ "a.pdf", "c.pdf" }));
        QCOMPARE(pageCount(path("out/c.pdf")), 3);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList { "--colour", "red", "scan.pdf", "-o", "x.pdf" } << 2
                                        << "Unbekannte Option: --colour";
        QTest::newRow("no output") << QStringList { "scan.pdf" } << 2 << "Ausgabe fehlt";
        QTest::newRow("-o with two inputs") << QStringList { "scan.pdf", "scan.pdf", "-o", "x.pdf" } << 2
                                            << "Mehrere Eingaben brauchen --output-dir statt -o.";
        QTest::newRow("page list") << QStringList { "--pages", "3-1", "scan.pdf", "-o", "x.pdf" } << 2
                                   << "--pages: Der Bereich „3-1“ läuft rückwärts.";
        QTest::newRow("position") << QStringList { "--position", "oben", "scan.pdf", "-o", "x.pdf" } << 2
                                  << "--position: „oben“ ist keine Position";
        QTest::newRow("width") << QStringList { "--width", "0", "scan.pdf", "-o", "x.pdf" } << 2
                               << "--width: „0“ ist keine Breite";
        QTest::newRow("unknown stamp") << QStringList { "--stamp", "Gibt es nicht", "scan.pdf", "-o", "x.pdf" } << 2
                                       << "Kein Stempel „Gibt es nicht“ in der Bibliothek.";
        QTest::newRow("unreadable image") << QStringList { "--stamp", "scan.pdf/x.png", "scan.pdf", "-o", "x.pdf" } << 2
                                          << "ist keine lesbare Bilddatei";
        QTest::newRow("page beyond the document") << QStringList { "--pages", "4", "scan.pdf", "-o", "x.pdf" } << 1
                                                  << "scan.pdf: Seite 4 gibt es nicht; das Dokument hat 3 Seiten.";
        QTest::newRow("output is the input")
            << QStringList { "scan.pdf", "-o", "./scan.pdf" } << 1 << "Ausgabe wäre die Eingabe selbst";
        QTest::newRow("output folder is the input's")
            << QStringList { "scan.pdf", "--output-dir", "." } << 1 << "Ausgabe wäre die Eingabe selbst";
    }
    // Nothing is written and the input stays as it was.
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QByteArray before = fileHash(m_pdf);
        const Run run = stamp(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFileInfo::exists(path("x.pdf")));
        QCOMPARE(fileHash(m_pdf), before);
    }

    void help()
    {
        const Run run = stamp({ "--help" });
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith(QStringLiteral("Aufruf: markwell stamp")));
        QVERIFY(run.out.contains(QStringLiteral("--output-dir")));
    }

    // Text stamps: one number per written file in the order of the inputs,
    // none taken by a dry run, each file in the journal; page fields give
    // every page its own picture; a free field must be given.
    void textStamps()
    {
        for (const QString& name : { QStringLiteral("t1.pdf"), QStringLiteral("t2.pdf"), QStringLiteral("t3.pdf") })
            QVERIFY(QFile::copy(m_pdf, path(name)));
        const QString year = QString::number(QDate::currentDate().year());
        const QStringList text { "--text", "EINGEGANGEN|{Datum}|Nr. {Nr}", "--pages", "1" };

        const Run dry = stamp(text + QStringList { "t2.pdf", "t1.pdf", "t3.pdf", "--output-dir", "text", "--dry-run" });
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dry.out.count(QStringLiteral("Probelauf")), 3);
        QVERIFY(dry.out.contains(QStringLiteral("t3.pdf → text/t3.pdf: 1 Stempel, Nr. %1-00003").arg(year)));
        QVERIFY(!QFile::exists(path("text")));
        QVERIFY(!QFile::exists(path("home/data/Markwell/Eingangsnummer.txt")));

        const Run run = stamp(text + QStringList { "t2.pdf", "t1.pdf", "t3.pdf", "--output-dir", "text" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out,
            QStringLiteral("t2.pdf → text/t2.pdf: 1 Stempel auf 1 Seite, Nr. %1-00001\n"
                           "t1.pdf → text/t1.pdf: 1 Stempel auf 1 Seite, Nr. %1-00002\n"
                           "t3.pdf → text/t3.pdf: 1 Stempel auf 1 Seite, Nr. %1-00003\n")
                .arg(year));
        QFile journal(path("home/data/Markwell/Eingangsbuch.csv"));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray bytes = journal.readAll();
        QVERIFY(
            bytes.startsWith("\xEF\xBB\xBFNr;Datum;Uhrzeit;Quelle;Ausgabe;Seiten;Stempel;K\xC3\xBCrzel;SHA-256\r\n"));
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 5);
        const QList<QByteArray> second = lines[2].trimmed().split(';');
        QCOMPARE(second[0], (year + QStringLiteral("-00002")).toUtf8());
        QCOMPARE(second[3], path("t1.pdf").toUtf8());
        QCOMPARE(second[4], path("text/t1.pdf").toUtf8());
        QCOMPARE(second[5], QByteArray("1"));
        QCOMPARE(second[8], fileHash(path("text/t1.pdf")).toHex());

        // Every page its own page number; a stamp without page fields once.
        // (A picture with its soft mask counts as two image objects.)
        QCOMPARE(stamp({ "--text", "ERLEDIGT|{Datum}", "scan.pdf", "-o", "dated.pdf" }).exitCode, 0);
        const int once = imageCount(path("dated.pdf"));
        QVERIFY(once > 0);
        QCOMPARE(stamp({ "--text", "Seite {Seite} von {Seiten}", "scan.pdf", "-o", "paged.pdf" }).exitCode, 0);
        QCOMPARE(imageCount(path("paged.pdf")), 3 * once);

        const Run missing = stamp({ "--text", "KONTIERT|{Konto}", "scan.pdf", "-o", "konto.pdf" });
        QCOMPARE(missing.exitCode, 2);
        QVERIFY(missing.err.contains(QStringLiteral("--field Konto=")));
        QVERIFY(!QFile::exists(path("konto.pdf")));
        QCOMPARE(
            stamp({ "--text", "KONTIERT|{Konto}", "--field", "Konto=4711", "scan.pdf", "-o", "konto.pdf" }).exitCode,
            0);
    }
};

MARKWELL_TEST_MAIN(TestStampCommand, QGuiApplication)
#include "tst_stampcommand.moc"
