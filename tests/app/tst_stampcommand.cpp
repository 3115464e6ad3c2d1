// SPDX-License-Identifier: GPL-3.0-or-later
// "markwell stamp" run as the real program, without a display: exit codes,
// what lands on which page, inputs left alone, damaged files among good ones.
#include "common/PdfFixtures.h"
#include "common/SignedPdf.h"
#include "common/TestEnvironment.h"
#include "library/PresetLooks.h"
#include "library/StampLibrary.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using namespace markwell::test;
using markwell::PresetLooks;
using markwell::Result;
using markwell::StampBlend;
using markwell::StampLibrary;
using markwell::StampPreset;

namespace {

// What one run of the command left behind. The exit code stays -1 when the process crashed, did
// not finish in time or never started, so such a run cannot match any expected code 0, 1 or 2.
// Output and error are decoded in the local 8-bit encoding.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// SHA-256 of the whole file. An unreadable file gives an empty array, which never equals a real
// 32-byte digest, so a file that vanished fails the comparison with its earlier hash.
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
    // Reads the whole file and hands the bytes to poppler; a missing file or one poppler cannot
    // load gives a null image.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(file.readAll()));
    if (!document || index >= document->numPages())
        return {};
    // At 72 dpi one pixel is one point of the page as shown, with y running down. The pixel probes
    // below are therefore points from the top-left corner as seen: a 10-point margin puts the
    // stamp's corner at pixel (10, 10).
    return std::unique_ptr<Poppler::Page>(document->page(index))->renderToImage(72, 72);
}

// -1 when the file cannot be opened or poppler cannot load it, so a comparison with 3 fails
// instead of matching by chance.
int pageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(file.readAll()));
    return document ? document->numPages() : -1;
}

// Counts every stream whose dictionary has /Subtype /Image, among all objects in the file. An
// image drawn on several pages but stored once counts once, and a soft mask is an image object of
// its own and counts too. qpdf throws when it cannot read the file, which ends the test with an
// exception.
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

// Loose thresholds leave room for antialiasing and colour conversion. Pure red (255, 0, 0) passes;
// white and the half-faded pink of about (255, 128, 128) used by the opacity tests do not.
bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Every file below `folder`, relative, sorted: what a refused call must not change.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden and system files are listed too, so even a hidden temporary file left behind by a
    // refused call shows up in the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorted so that two listings of the same files compare equal whatever order the iterator
    // visits them in.
    files.sort();
    return files;
}

// A valid PNG header claiming `side` × `side` RGBA pixels, with no pixels:
// far beyond what any reader may allocate.
QByteArray hugePngHeader(quint32 side)
{
    // Starts from a real 1 × 1 PNG so that every other field stays valid; only width and height
    // are replaced afterwards.
    QByteArray png = makePng(1, 1, true);
    // IHDR's data starts at byte 16 (signature 8, length 4, type 4).
    qToBigEndian(side, png.data() + 16);
    // PNG stores numbers big-endian: width at byte 16, height at byte 20. With side 20000 and 4
    // bytes per pixel the picture would need 1.6 billion bytes.
    qToBigEndian(side, png.data() + 20);
    // IHDR's CRC-32, computed bit by bit with the reflected polynomial 0xedb88320. It covers the 4
    // type bytes and 13 data bytes, bytes 12 to 28; without a matching CRC a reader would reject
    // the file as damaged instead of refusing its size.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= uchar(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The complemented CRC follows the 13 data bytes, at 16 + 13 = 29.
    qToBigEndian(~crc, png.data() + 29);
    return png;
}

bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    // POSIX open takes the path as raw bytes, so names that are valid in no encoding can still be
    // created.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // Only one write call is made; a short write counts as failure.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close runs even when the write came up short, so the descriptor is never leaked; true only
    // when both succeeded.
    return ::close(fd) == 0 && written;
}

// One JSON object per non-empty line of standard output. Any line that is not an object empties
// the whole result, so stray text on standard output makes the size checks fail.
QList<QJsonObject> jsonLines(const QString& out)
{
    QList<QJsonObject> objects;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects << document.object();
    }
    return objects;
}

} // namespace

// Runs the built program's stamp command as a child process with no display and checks the files
// it writes by rendering them with poppler and reading their objects with qpdf.
class TestStampCommand : public QObject {
    Q_OBJECT
private:
    // Shared by all slots: initTestCase puts its fixtures here, and every run starts here as its
    // working folder, so relative names such as scan.pdf and out.pdf resolve inside it.
    QTemporaryDir m_dir;
    QString m_pdf; // three pages: letter, A4 landscape turned upright, letter
    QString m_png; // 200 × 100, red

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Starts the binary with "stamp" before the arguments. HOME and the XDG folders point into the
    // temporary folder, so the stamp library, the counter and the journal land there rather than
    // with the user; `dataHome` replaces only the data folder.
    Run stamp(const QStringList& arguments, const QByteArray& input = {}, const QString& dataHome = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: the command must not need one.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // The platform choice is removed as well, so no platform plugin is preselected for the
        // child.
        env.remove("QT_QPA_PLATFORM");
        env.insert("HOME", path("home"));
        env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? path("home/data") : dataHome);
        env.insert("XDG_CONFIG_HOME", path("home/config"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(MARKWELL_BINARY), QStringList { QStringLiteral("stamp") } + arguments);
        process.write(input);
        // Standard input is closed even when `input` is empty, so a run reading "-" for
        // --files-from or --password-file reaches end of file and does not wait.
        process.closeWriteChannel();
        // A run that does not finish in time comes back as a default Run with exit code -1 and
        // empty output.
        if (!process.waitForFinished(MARKWELL_TRY_TIMEOUT_MS))
            return {};
        // A crash or kill maps to -1 rather than to whatever exit code the process object holds.
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError()) };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The middle page is 842 × 595 with a quarter-turn rotation, so it shows 595 wide and 842
        // high; probes that are measured from the top left as seen must also hold there.
        m_pdf = writeFixturePdf(m_dir.path(),
            { FixturePage {}, FixturePage { QRectF(0, 0, 842, 595), {}, 90 }, FixturePage {} },
            { QStringLiteral("scan.pdf") });
        QFile png(path("rot.png"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        // The red image the tests look for; at --width 100 it becomes a stamp of 100 × 50 points.
        png.write(makePng(200, 100, false, 0xff0000));
        png.close();
        // Kept as a file so that --stamp huge.png reaches the size check through the image reader.
        QVERIFY(writeBytes(QFile::encodeName(path("huge.png")), hugePngHeader(20000)));
        // Only blank lines, so a list that exists but names no input.
        QVERIFY(writeBytes(QFile::encodeName(path("empty-list.txt")), "\n\n"));
        // A PDF with no pages, for the "nothing written" refusal.
        writeFixturePdf(m_dir.path(), {}, { QStringLiteral("empty.pdf") });
        // The same picture saved as JPEG by Qt's writer, which picks the format from the suffix.
        QVERIFY(QImage(path("rot.png")).save(path("rot.jpg")));
    }

    // A corner, a margin and a width: every page carries the stamp there,
    // upright, the image is stored once, and the input is untouched.
    void stampsEveryPageAtItsCorner()
    {
        // Hashed before the run to show afterwards that the input was left untouched.
        const QByteArray before = fileHash(m_pdf);
        const Run run = stamp({ "--stamp", "rot.png", "--position", "top-left", "--margin", "10", "--width", "100",
            "scan.pdf", "-o", "out.pdf" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("scan.pdf → out.pdf: 3 Stempel auf 3 Seiten\n"));
        QCOMPARE(fileHash(m_pdf), before);
        QCOMPARE(pageCount(path("out.pdf")), 3);
        // One image object for three pages: the stamp picture is stored once and drawn on each
        // page.
        QCOMPARE(imageCount(path("out.pdf")), 1);
        for (int page = 0; page < 3; ++page) {
            const QImage shown = renderPage(path("out.pdf"), page);
            // 100 × 50 from (10, 10) at the top left as seen, also on the turned page.
            QVERIFY2(isRed(shown.pixelColor(12, 12)), qPrintable(QString::number(page)));
            // The stamp covers 10 to 110 across and 10 to 60 down. (108, 58) lies inside near its
            // far corner, (112, 30) just right of it and (30, 62) just below, so both the width
            // and the height are checked.
            QVERIFY(isRed(shown.pixelColor(108, 58)));
            QVERIFY(!isRed(shown.pixelColor(112, 30)));
            QVERIFY(!isRed(shown.pixelColor(30, 62)));
            // The opposite corner stays free, so the stamp is not repeated elsewhere.
            QVERIFY(!isRed(shown.pixelColor(shown.width() - 12, shown.height() - 12)));
        }
    }

    // Faded, multiplied and turned a quarter: the turned stamp, 50 wide and
    // 100 high as seen, keeps the corner and margin on every page; the same
    // as a stamp annotation.
    void inkedAndTurned_data()
    {
        // The same placement, drawn into the page content or added as a stamp annotation.
        QTest::addColumn<QStringList>("form");
        QTest::newRow("in the page") << QStringList();
        QTest::newRow("as annotation") << QStringList { "--as-annotation" };
    }

    void inkedAndTurned()
    {
        QFETCH(QStringList, form);
        // A rotation of -270 degrees is a quarter turn, so the 100 × 50 stamp shows 50 wide and
        // 100 high, covering 10 to 60 across and 10 to 110 down.
        const Run run
            = stamp(QStringList { "--stamp", "rot.png", "--position", "top-left", "--margin", "10", "--width", "100",
                        "--opacity", "50%", "--blend", "multiply", "--rotate", "-270", "scan.pdf", "-o", "inked.pdf" }
                + form);
        QCOMPARE(run.exitCode, 0);
        for (int page = 0; page < 3; ++page) {
            const QImage shown = renderPage(path("inked.pdf"), page);
            // Red at 50 % over white, multiplied: red stays 255 and green and blue become about
            // 255 × 0.5 = 128, hence the window of 100 to 160.
            const auto half = [](const QColor& c) {
                return c.red() > 240 && c.green() > 100 && c.green() < 160 && c.blue() > 100 && c.blue() < 160;
            };
            // Near the top-left corner, near the far corner and in the middle of the turned stamp.
            for (const QPoint inside : { QPoint(12, 12), QPoint(58, 108), QPoint(35, 60) })
                QVERIFY2(half(shown.pixelColor(inside)), qPrintable(shown.pixelColor(inside).name()));
            // Where the upright stamp would have been, beside the turned one.
            QCOMPARE(shown.pixelColor(90, 30), QColor(Qt::white));
            // Just below the turned stamp, which ends at y 110; an exact white means nothing at
            // all was drawn there.
            QCOMPARE(shown.pixelColor(30, 115), QColor(Qt::white));
        }
    }

    // A library entry's remembered look is what its stamps get unless an
    // option says otherwise.
    void rememberedLookOfTheEntry()
    {
        // The library is made under looks/Markwell, and the runs below use looks as their data
        // folder, so the command finds this library and the look stored for its entry.
        StampLibrary::Options options;
        options.libraryRoot = path("looks/Markwell");
        StampLibrary library(options);
        const Result<StampPreset> entry = library.importPreset(path("rot.png"));
        QVERIFY(entry.ok());
        // Half opacity, multiply and a quarter turn, the same look that inkedAndTurned asks for by
        // options, so the same pixels are expected.
        QVERIFY(PresetLooks(library).setLook(entry.value().id(), { 0.5, StampBlend::Multiply, 90 }).ok());
        // The entry is named by its display name, not by a file path.
        const QStringList place { "--stamp", entry.value().displayName(), "--position", "top-left", "--margin", "10",
            "--width", "100", "scan.pdf" };
        const auto half = [](const QColor& c) {
            return c.red() > 240 && c.green() > 100 && c.green() < 160 && c.blue() > 100 && c.blue() < 160;
        };

        QCOMPARE(stamp(place + QStringList { "-o", "remembered.pdf" }, {}, path("looks")).exitCode, 0);
        const QImage remembered = renderPage(path("remembered.pdf"), 0);
        for (const QPoint inside : { QPoint(12, 12), QPoint(58, 108) })
            QVERIFY2(half(remembered.pixelColor(inside)), qPrintable(remembered.pixelColor(inside).name()));
        QCOMPARE(remembered.pixelColor(90, 30), QColor(Qt::white));

        // Options win, each on its own: opaque, but still turned.
        QCOMPARE(stamp(place + QStringList { "--opacity", "100", "-o", "opaque.pdf" }, {}, path("looks")).exitCode, 0);
        const QImage opaque = renderPage(path("opaque.pdf"), 0);
        QVERIFY(isRed(opaque.pixelColor(58, 108)));
        QCOMPARE(opaque.pixelColor(90, 30), QColor(Qt::white));
    }

    // --as-annotation: each stamp a stamp annotation, shown where the
    // corner puts it, also on the turned page. A signed input is stamped
    // so without being asked and says its signature stays valid; a
    // certification that allows no change is refused.
    void stampsAsAnnotations()
    {
        const Run run = stamp({ "--as-annotation", "--stamp", "rot.png", "--position", "top-left", "--margin", "10",
            "--width", "100", "scan.pdf", "-o", "annotated.pdf" });
        QCOMPARE(run.exitCode, 0);
        QFile annotated(path("annotated.pdf"));
        QVERIFY(annotated.open(QIODevice::ReadOnly));
        // Counts the literal text in the written bytes, one stamp annotation per page.
        QCOMPARE(annotated.readAll().count("/Subtype /Stamp"), 3);
        for (int page = 0; page < 3; ++page) {
            const QImage shown = renderPage(path("annotated.pdf"), page);
            QVERIFY2(isRed(shown.pixelColor(12, 12)), qPrintable(QString::number(page)));
            QVERIFY(isRed(shown.pixelColor(108, 58)));
            QVERIFY(!isRed(shown.pixelColor(112, 30)));
        }

        QVERIFY(signPdf(m_pdf, path("signed.pdf"), m_dir.path()));
        // Neither --as-annotation nor anything else is given; the signed input alone makes the
        // command stamp by annotation.
        const Run kept = stamp({ "--stamp", "rot.png", "signed.pdf", "-o", "signed-out.pdf" });
        QCOMPARE(kept.exitCode, 0);
        QVERIFY2(kept.err.contains(QStringLiteral("Signatur bleibt gültig")), qPrintable(kept.err));

        QVERIFY(signPdf(m_pdf, path("certified.pdf"), m_dir.path(), { .certification = 1 }));
        const Run refused = stamp({ "--stamp", "rot.png", "certified.pdf", "-o", "certified-out.pdf" });
        // The certified input is refused with exit code 1, and no copy is left behind.
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("erlaubt keine Änderungen")), qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(path("certified-out.pdf")));
    }

    // Options after a --stamp belong to it; before the first, to all.
    void severalStampsWithTheirOwnPages()
    {
        // --width 60 and --margin 0 come before the first --stamp and so apply to both stamps.
        // rot.png goes on pages 2 onwards at the bottom right; the built-in text stamp goes on
        // page 1 only, at the default position.
        const Run run = stamp({ "--width", "60", "--margin", "0", "--stamp", "rot.png", "--pages", "2-", "--position",
            "bottom-right", "--stamp", "Eingegangen am", "--pages", "1", "scan.pdf", "-o", "two.pdf" });
        // Still 3 stamps on 3 pages: one on page 1 and one on each of pages 2 and 3.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("scan.pdf → two.pdf: 3 Stempel auf 3 Seiten\n"));
        QCOMPARE(imageCount(path("two.pdf")), 3); // the opaque PNG; the built-in and its soft mask
        const QImage first = renderPage(path("two.pdf"), 0);
        // Page 1's bottom-right corner stays free, so neither rot.png's page range nor its
        // position reached page 1.
        QVERIFY(!isRed(first.pixelColor(first.width() - 5, first.height() - 5)));
        for (int page : { 1, 2 }) {
            const QImage shown = renderPage(path("two.pdf"), page);
            // Five points in from the corner lies inside a 60 × 30 stamp set at margin 0.
            QVERIFY(isRed(shown.pixelColor(shown.width() - 5, shown.height() - 5)));
        }
    }

    // A folder of scans: a damaged file among good ones is reported and
    // skipped, the others are written, and the exit code says so.
    void folderWithADamagedFile()
    {
        QDir().mkpath(path("in"));
        QVERIFY(QFile::copy(m_pdf, path("in/a.pdf")));
        // A file named like a PDF that cannot be loaded as one.
        writeNotAPdf(path("in"), QStringLiteral("b.pdf"));
        QVERIFY(QFile::copy(m_pdf, path("in/c.pdf")));
        const Run run = stamp(
            { "--stamp", "rot.png", "--pages", "1", "in/a.pdf", "in/b.pdf", "in/c.pdf", "--output-dir", "out" });
        // Exit code 1 even though two of the three files were written.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out,
            QStringLiteral(
                "in/a.pdf → out/a.pdf: 1 Stempel auf 1 Seite\nin/c.pdf → out/c.pdf: 1 Stempel auf 1 Seite\n"));
        QVERIFY(run.err.contains(
            QStringLiteral("in/b.pdf: PDF konnte nicht geladen werden: Die Datei ist keine PDF-Datei.")));
        QVERIFY(run.err.contains(QStringLiteral("2 von 3 Dateien gestempelt, 1 gescheitert.")));
        // Only the good files are in the output folder; the damaged one left nothing behind, not
        // even part of a copy.
        QCOMPARE(QDir(path("out")).entryList(QDir::Files), QStringList({ "a.pdf", "c.pdf" }));
        QCOMPARE(pageCount(path("out/c.pdf")), 3);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Exit code 2 where the call itself is wrong and is refused before any document is read; 1
        // where the problem shows only against a particular document.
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
        QTest::newRow("opacity below 10 %") << QStringList { "--opacity", "5", "scan.pdf", "-o", "x.pdf" } << 2
                                            << "--opacity: „5“ ist keine Deckkraft in Prozent (10 bis 100).";
        QTest::newRow("opacity as a fraction") << QStringList { "--opacity", "0.5", "scan.pdf", "-o", "x.pdf" } << 2
                                               << "--opacity: „0.5“ ist keine Deckkraft";
        QTest::newRow("blend") << QStringList { "--blend", "screen", "scan.pdf", "-o", "x.pdf" } << 2
                               << "--blend: „screen“ ist kein Mischmodus (normal, multiply).";
        QTest::newRow("angle") << QStringList { "--rotate", "schräg", "scan.pdf", "-o", "x.pdf" } << 2
                               << "--rotate: „schräg“ ist kein Winkel in Grad";
        QTest::newRow("unknown stamp") << QStringList { "--stamp", "Gibt es nicht", "scan.pdf", "-o", "x.pdf" } << 2
                                       << "Kein Stempel „Gibt es nicht“ in der Bibliothek.";
        // A path that goes through a regular file, so the image cannot be opened at all.
        QTest::newRow("unreadable image") << QStringList { "--stamp", "scan.pdf/x.png", "scan.pdf", "-o", "x.pdf" } << 2
                                          << "--stamp: „scan.pdf/x.png“ lässt sich nicht lesen (";
        // Exit code 1: the range is valid as written but lies beyond this three-page document.
        QTest::newRow("page beyond the document") << QStringList { "--pages", "4", "scan.pdf", "-o", "x.pdf" } << 1
                                                  << "scan.pdf: Seite 4 gibt es nicht; das Dokument hat 3 Seiten.";
        QTest::newRow("invisibly narrow") << QStringList { "--width", "1e-300", "scan.pdf", "-o", "x.pdf" } << 2
                                          << "--width: 1e-300 Punkt wären nicht zu sehen";
        QTest::newRow("wider than any page")
            << QStringList { "--width", "1e9", "scan.pdf", "-o", "x.pdf" } << 2 << "breiter als jede Seite";
        QTest::newRow("margin beyond any page") << QStringList { "--margin", "1e9", "scan.pdf", "-o", "x.pdf" } << 2
                                                << "--margin: 1e9 Punkt liegen außerhalb jeder Seite";
        // The letter pages leave 612 − 600 = 12 points across, but the turned page 2 is only 595
        // wide as seen, so the margin alone is wider than that page and it is the one named.
        QTest::newRow("margin beyond this page") << QStringList { "--margin", "600", "scan.pdf", "-o", "x.pdf" } << 1
                                                 << "scan.pdf: Seite 2 hat bei 600 Punkt Rand keinen Platz";
        // The header claims 20000 × 20000 pixels; the command refuses by size instead of trying to
        // allocate them.
        QTest::newRow("image too large") << QStringList { "--stamp", "huge.png", "scan.pdf", "-o", "x.pdf" } << 2
                                         << "--stamp: „huge.png“: Das Bild ist zu groß: 20000 × 20000 Bildpunkte";
        QTest::newRow("unknown image format")
            << QStringList { "--stamp", "scan.pdf/x.tiff", "scan.pdf", "-o", "x.pdf" } << 2 << "lässt sich nicht lesen";
        QTest::newRow("not an image") << QStringList { "--stamp", "./scan.pdf", "scan.pdf", "-o", "x.pdf" } << 2
                                      << "ist keine lesbare Bilddatei (lesbar: ";
        QTest::newRow("no pages") << QStringList { "empty.pdf", "-o", "x.pdf" } << 1
                                  << "empty.pdf: Das Dokument hat keine Seiten. Nichts geschrieben.";
        QTest::newRow("json with quiet") << QStringList { "--json", "-q", "scan.pdf", "-o", "x.pdf" } << 2
                                         << "--json und --quiet schließen einander aus.";
        QTest::newRow("-0 without a list") << QStringList { "-0", "scan.pdf", "-o", "x.pdf" } << 2
                                           << "-0 gilt für die Liste von --files-from; sie fehlt.";
        QTest::newRow("empty file list") << QStringList { "--files-from", "empty-list.txt", "-o", "x.pdf" } << 2
                                         << "Die Dateiliste nennt keine Eingabedatei.";
        QTest::newRow("password file missing") << QStringList { "--password-file", "nope.txt", "scan.pdf", "-o",
            "x.pdf" } << 2 << "--password-file: „nope.txt“ lässt sich nicht lesen (";
        // Both would read standard input, and only one of them can.
        QTest::newRow("password and list both from standard input")
            << QStringList { "--password-file", "-", "--files-from", "-", "-o", "x.pdf" } << 2
            << "--password-file - und --files-from - lesen beide die Standardeingabe.";
    }
    // Nothing is written and the input stays as it was.
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Hashed first so the end of the test can show the input is unchanged.
        const QByteArray before = fileHash(m_pdf);
        const Run run = stamp(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Refusals write nothing to standard output; messages go to standard error only.
        QVERIFY(run.out.isEmpty());
        // No output file, not even an empty or partial one.
        QVERIFY(!QFileInfo::exists(path("x.pdf")));
        QCOMPARE(fileHash(m_pdf), before);
    }

    void clashesRefusedBeforeAnyWrite_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Two inputs with the same file name would both become y/a.pdf.
        QTest::newRow("two inputs, one copy") << QStringList { "x/a.pdf", "y/a.pdf", "--output-dir", "y" }
                                              << "„x/a.pdf“ und „y/a.pdf“ ergäben beide „y/a.pdf“";
        // x/a.pdf would be copied onto y/a.pdf, which is fine, but y/b.pdf would overwrite itself.
        QTest::newRow("copy over another input")
            << QStringList { "x/a.pdf", "y/b.pdf", "--output-dir", "y" } << "„y/b.pdf“ wäre die Eingabe „y/b.pdf“";
        // The same file named two ways still counts as two inputs with one copy.
        QTest::newRow("the same input twice")
            << QStringList { "x/a.pdf", "x/./a.pdf", "--output-dir", "z" } << "ergäben beide „z/a.pdf“";
        QTest::newRow("output is the input") << QStringList { "x/a.pdf", "-o", "./x/a.pdf" } << "wäre die Eingabe";
        // "x/." is the input's own folder written another way.
        QTest::newRow("output folder is the input's")
            << QStringList { "x/a.pdf", "--output-dir", "x/." } << "wäre die Eingabe";
        // y/link.pdf is a symbolic link to x/a.pdf, so writing it would write over the input.
        QTest::newRow("output through a link") << QStringList { "x/a.pdf", "-o", "y/link.pdf" } << "wäre die Eingabe";
    }
    // A call that would write over one of its inputs is refused whole:
    // exit 2, and not one file anywhere changes.
    void clashesRefusedBeforeAnyWrite()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("x");
        QDir(dir.path()).mkpath("y");
        QVERIFY(QFile::copy(m_pdf, dir.filePath("x/a.pdf")));
        QVERIFY(QFile::copy(m_pdf, dir.filePath("y/b.pdf")));
        // A one-page y/a.pdf, so that the first row has two different files with the same name.
        writeFixturePdf(dir.filePath("y"), { FixturePage {} }, { QStringLiteral("a.pdf") });
        QVERIFY(QFile::link(dir.filePath("x/a.pdf"), dir.filePath("y/link.pdf")));
        // The names and hashes of every file in the folder, so that both an added file and a
        // changed one are caught afterwards.
        const QStringList before = filesBelow(dir.path());
        QMap<QString, QByteArray> hashes;
        for (const QString& file : before)
            hashes.insert(file, fileHash(dir.filePath(file)));

        QStringList inDir;
        // Paths and folder names are made absolute inside this folder; options such as -o and
        // --output-dir stay as they are. "z" is matched by name because it does not exist yet.
        for (const QString& argument : arguments)
            inDir << (argument.endsWith(".pdf") || argument.startsWith('x') || argument.startsWith('y')
                        || argument == "z"
                    ? dir.filePath(argument)
                    : argument);
        const Run run = stamp(QStringList { "--stamp", "rot.png" } + inDir);
        QCOMPARE(run.exitCode, 2);
        // The expected messages quote relative paths, so their x/, y/ and z/ prefixes are
        // rewritten to the absolute paths the command actually saw.
        QVERIFY2(run.err.contains(message.replace("„x/", "„" + dir.filePath("x/"))
                                      .replace("„y/", "„" + dir.filePath("y/"))
                                      .replace("„z/", "„" + dir.filePath("z/"))),
            qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // Not one file was added or removed, and every hash below matches its earlier value.
        QCOMPARE(filesBelow(dir.path()), before);
        for (const QString& file : before)
            QCOMPARE(fileHash(dir.filePath(file)), hashes.value(file));
    }

    // The library cannot be made: a built-in is still drawn for today, the
    // problem is on standard error, and standard output holds results only.
    void libraryThatCannotBeMade()
    {
        // A regular file named "blocked" makes blocked/data impossible to create as a folder.
        QFile blocker(path("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString dataHome = path("blocked/data");
        const Run run = stamp({ "--stamp", "Eingegangen am", "scan.pdf", "-o", "dated.pdf" }, {}, dataHome);
        // The run still succeeds: the built-in stamp is drawn for this call only.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("scan.pdf → dated.pdf: 3 Stempel auf 3 Seiten\n"));
        QVERIFY2(run.err.contains(QStringLiteral("Die Stempelbibliothek in „")), qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("eingebaute Stempel werden für diesen Aufruf neu gezeichnet")));
        // Two image objects: the stamp picture and its soft mask.
        QCOMPARE(imageCount(path("dated.pdf")), 2); // the stamp and its soft mask

        const Run unknown = stamp({ "--stamp", "Gibt es nicht", "scan.pdf", "-o", "x.pdf" }, {}, dataHome);
        QCOMPARE(unknown.exitCode, 2);
        // Even without a library the message for an unknown stamp lists the built-in stamps that
        // are available.
        QVERIFY2(unknown.err.contains(QStringLiteral("Vorhanden: Eingegangen am: ")), qPrintable(unknown.err));
    }

    // An output that cannot be made names the file and the system's reason.
    void outputFailuresSayWhy()
    {
        QTemporaryDir dir;
        // A folder named like a PDF and a symbolic link to a path that does not exist: neither can
        // be written as a file.
        QDir(dir.path()).mkpath("folder.pdf");
        QVERIFY(QFile::link(dir.filePath("gone/x.pdf"), dir.filePath("dangling.pdf")));
        for (const QString& target : { dir.filePath("folder.pdf"), dir.filePath("dangling.pdf") }) {
            const Run run = stamp({ "--stamp", "rot.png", "scan.pdf", "-o", target });
            QCOMPARE(run.exitCode, 1);
            const QString expected
                = QStringLiteral("scan.pdf: „%1“ nicht geschrieben: PDF-Datei konnte nicht erstellt werden: ")
                      .arg(target);
            QVERIFY2(run.err.startsWith(expected), qPrintable(run.err));
            // More text follows the fixed part, which is the system's reason after the colon.
            QVERIFY(run.err.size() > expected.size() + 2); // the system's reason
        }
        // Writing through the dangling link did not create the folder it points into.
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
    }

    // A JPEG named without a folder is a file; -o makes its folders as
    // --output-dir does.
    void imageFilesAndNewFolders()
    {
        // "rot.jpg" has no folder part and is read as a file in the working folder, not as a
        // library name; the output's two folders do not exist yet.
        const Run run = stamp({ "--stamp", "rot.jpg", "--width", "100", "--margin", "10", "--position", "top-left",
            "scan.pdf", "-o", "new/deeper/out.pdf" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(pageCount(path("new/deeper/out.pdf")), 3);
        // (50, 30) lies inside the stamp that covers 10 to 110 across and 10 to 60 down; isRed
        // allows for JPEG's colour shifts.
        QVERIFY(isRed(renderPage(path("new/deeper/out.pdf"), 0).pixelColor(50, 30)));
    }

    // Names that are not UTF-8, from a list file: read and written under
    // their own bytes.
    void namesThatAreNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray name = "scan-\xe4\xff.pdf"; // Latin-1 "ä", then a byte no encoding uses
        QFile source(m_pdf);
        QVERIFY(source.open(QIODevice::ReadOnly));
        // Written by raw path bytes because Qt cannot name this file.
        QVERIFY(writeBytes(folder + "/" + name, source.readAll()));
        // The list holds the input's path as raw bytes, so the command has to take the name from
        // the list without decoding it.
        QVERIFY(writeBytes(folder + "/list", folder + "/" + name + "\n"));
        const Run run = stamp({ "--stamp", "rot.png", "--files-from", dir.filePath("list"), "--output-dir",
            dir.filePath("out\xc3\xa9") });
        QCOMPARE(run.exitCode, 0);
        // The copy keeps the input's raw name bytes inside the UTF-8 named folder.
        const QByteArray written = folder + "/out\xc3\xa9/" + name;
        QCOMPARE(::access(written.constData(), R_OK), 0);
        QFile copy;
        // Opened through POSIX with the raw bytes; QFile then only wraps the descriptor.
        const int fd = ::open(written.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QVERIFY(copy.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        const auto document = openPdfData(copy.readAll());
        QVERIFY(document);
        QCOMPARE(document->pageCount(), 3);
        // Qt cannot name these files, so the temporary folder cannot remove them.
        QCOMPARE(::unlink(written.constData()), 0);
        QCOMPARE(::unlink((folder + "/" + name).constData()), 0);
    }

    void fileLists_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("list"); // "IN/": the input folder
        QTest::addColumn<QByteArray>("standardInput");
        // CRLF line ends, an empty line and a name with a space all have to be handled.
        QTest::newRow("lines") << QStringList { "--files-from", "list" } << QByteArray("IN/a.pdf\r\n\nIN/b c.pdf\n")
                               << QByteArray();
        // The length 20 is given because the bytes hold NULs: "IN/a.pdf" plus NUL is 9 bytes and
        // "IN/b c.pdf" plus NUL is 11.
        QTest::newRow("NUL from standard input")
            << QStringList { "-0", "--files-from", "-" } << QByteArray() << QByteArray("IN/a.pdf\0IN/b c.pdf\0", 20);
        // A list without a final newline, with a further input given as an argument.
        QTest::newRow("list and arguments")
            << QStringList { "--files-from", "list", "IN/b c.pdf" } << QByteArray("IN/a.pdf") << QByteArray();
    }
    void fileLists()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, standardInput);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("in");
        QVERIFY(QFile::copy(m_pdf, dir.filePath("in/a.pdf")));
        QVERIFY(QFile::copy(m_pdf, dir.filePath("in/b c.pdf")));
        const QByteArray in = QFile::encodeName(dir.filePath("in"));
        // "IN" becomes the real input folder in the list's bytes.
        QVERIFY(writeBytes(QFile::encodeName(dir.filePath("list")), list.replace("IN", in)));
        for (QString& argument : arguments)
            argument.replace("IN", dir.filePath("in")).replace(QRegularExpression("^list$"), dir.filePath("list"));
        const Run run = stamp(QStringList { "--stamp", "rot.png", "--output-dir", dir.filePath("out") } + arguments,
            standardInput.replace("IN", in));
        QCOMPARE(run.exitCode, 0);
        // Both inputs were stamped into the output folder, whichever way they were named.
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList({ "a.pdf", "b c.pdf" }));
    }

    void passwordFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("passwordFile"); // written to "password.txt"
        QTest::addColumn<QByteArray>("standardInput");
        QTest::addColumn<QString>("failure"); // empty: the copy is written
        // Only the first line is the password; the rest of the file is ignored.
        QTest::newRow("first line of a file") << QStringList { "--password-file", "password.txt" }
                                              << QByteArray("geheim\nnot this line\n") << QByteArray() << QString();
        // The CR before the newline is not part of the password.
        QTest::newRow("standard input, CRLF")
            << QStringList { "--password-file", "-" } << QByteArray() << QByteArray("geheim\r\n") << QString();
        QTest::newRow("wrong") << QStringList { "--password-file", "password.txt" } << QByteArray("offen")
                               << QByteArray() << QStringLiteral("Das Kennwort ist falsch.");
        // No password given for a protected file.
        QTest::newRow("none") << QStringList {} << QByteArray() << QByteArray()
                              << QStringLiteral("Die Datei ist mit einem Kennwort geschützt.");
    }
    // A protected input opens with the password given; its copy is as
    // protected as it was and carries the stamp.
    void passwordFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, passwordFile);
        QFETCH(QByteArray, standardInput);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        // The fixture has a user password, geheim, and a separate owner password.
        const QString input = writeFixturePdf(dir.path(), { FixturePage {}, FixturePage {} },
            { .fileName = QStringLiteral("locked.pdf"),
                .userPassword = QStringLiteral("geheim"),
                .ownerPassword = QStringLiteral("owner") });
        QVERIFY(writeBytes(QFile::encodeName(dir.filePath("password.txt")), passwordFile));
        for (QString& argument : arguments)
            if (argument == "password.txt")
                argument = dir.filePath("password.txt");
        const QString output = dir.filePath("out.pdf");
        const Run run = stamp(
            QStringList { "--stamp", "rot.png", "--pages", "2", input, "-o", output } + arguments, standardInput);
        if (!failure.isEmpty()) {
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(QStringLiteral("locked.pdf: PDF konnte nicht geladen werden: ") + failure),
                qPrintable(run.err));
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        QCOMPARE(run.exitCode, 0);
        QPDF copy;
        // qpdf cannot open the copy without a password, so the copy is still encrypted.
        QVERIFY_THROWS_EXCEPTION(std::exception, copy.processFile(QFile::encodeName(output).constData()));
        QPDF opened;
        opened.processFile(QFile::encodeName(output).constData(), "geheim");
        QVERIFY(opened.isEncrypted());
        std::vector<QPDFObjectHandle> pages = opened.getAllPages();
        QCOMPARE(pages.size(), 2u);
        // --pages 2 stamps only the second page, so only its resources gain an XObject dictionary.
        QVERIFY(pages[1].getKey("/Resources").getKey("/XObject").isDictionary());
        // The first page has none at all, so the dictionary on page 2 comes from the stamp and not
        // from the fixture.
        QVERIFY(!pages[0].getKey("/Resources").getKey("/XObject").isDictionary());
    }

    // One object per file on standard output and nothing else; a failed
    // file says why, a dry run says where each stamp would go.
    void jsonReport()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("in");
        QVERIFY(QFile::copy(m_pdf, dir.filePath("in/a.pdf")));
        writeNotAPdf(dir.filePath("in"), QStringLiteral("b.pdf"));
        const QStringList files { dir.filePath("in/a.pdf"), dir.filePath("in/b.pdf") };
        const QString out = dir.filePath("out");
        // Erledigt is a built-in stamp; b.pdf is the damaged file.
        const Run run = stamp(QStringList { "--json", "--stamp", "Erledigt", "--pages", "1" } + files
            + QStringList { "--output-dir", out });
        QCOMPARE(run.exitCode, 1);
        const QList<QJsonObject> objects = jsonLines(run.out);
        // One object per input, the failed file included.
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects[0]["input"].toString(), files[0]);
        QCOMPARE(objects[0]["output"].toString(), out + "/a.pdf");
        QCOMPARE(objects[0]["status"].toString(), QStringLiteral("stamped"));
        QCOMPARE(objects[0]["pages"].toInt(), 1);
        QCOMPARE(objects[0]["stamps"].toInt(), 1);
        QCOMPARE(objects[1]["status"].toString(), QStringLiteral("failed"));
        QCOMPARE(objects[1]["reason"].toString(),
            QStringLiteral("PDF konnte nicht geladen werden: Die Datei ist keine PDF-Datei."));
        // The failure is on standard error as well.
        QVERIFY(run.err.contains(QStringLiteral("b.pdf: PDF konnte nicht geladen werden")));

        // The A4 page turned upright is 595 wide as seen: a stamp asked
        // wider is made as wide as fits beside the margin.
        const Run dry = stamp({ "--json", "--dry-run", "--stamp", "rot.png", "--width", "5000", "--pages", "2",
            "scan.pdf", "-o", dir.filePath("never/x.pdf") });
        QCOMPARE(dry.exitCode, 0);
        const QList<QJsonObject> planned = jsonLines(dry.out);
        QCOMPARE(planned.size(), 1);
        QCOMPARE(planned[0]["status"].toString(), QStringLiteral("planned"));
        const QJsonArray placements = planned[0]["placements"].toArray();
        QCOMPARE(placements.size(), 1);
        QCOMPARE(placements[0]["page"].toInt(), 2);
        const QJsonArray rect = placements[0]["rect"].toArray();
        // Page space of the turned page: the stamp's width as seen runs along y.
        QCOMPARE(rect[3].toDouble(), 595.0 - 24.0);
        QCOMPARE(rect[2].toDouble(), (595.0 - 24.0) / 2);
        // The dry run created neither the output nor its folder.
        QVERIFY(!QFileInfo::exists(dir.filePath("never")));
    }

    // A dry run writes nothing, not even the output folder; --quiet prints
    // only failures; --no-clobber keeps an existing copy and writes the rest.
    void dryRunQuietAndNoClobber()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("in");
        QDir(dir.path()).mkpath("out");
        QVERIFY(QFile::copy(m_pdf, dir.filePath("in/a.pdf")));
        QVERIFY(QFile::copy(m_pdf, dir.filePath("in/c.pdf")));
        const QStringList files { dir.filePath("in/a.pdf"), dir.filePath("in/c.pdf") };

        const Run dry
            = stamp(QStringList { "-n", "--stamp", "rot.png", "--width", "100", "--margin", "10", "--pages", "1" }
                + files + QStringList { "--output-dir", dir.filePath("new") });
        QCOMPARE(dry.exitCode, 0);
        // On a 612 × 792 letter page, with y running up from the bottom: x = 612 − 10 − 100 = 502
        // and y = 792 − 10 − 50 = 732, so the default position is the top right. The numbers are
        // printed with a decimal comma.
        QVERIFY2(dry.out.contains(QStringLiteral("a.pdf: 1 Stempel auf 1 Seite (Probelauf, nichts geschrieben)\n"
                                                 "  Seite 1: x 502,00, y 732,00, 100,00 × 50,00 pt\n")),
            qPrintable(dry.out));
        QVERIFY(!QFileInfo::exists(dir.filePath("new")));

        // An existing file at a.pdf's output path that --no-clobber has to keep.
        writeNotAPdf(dir.filePath("out"), QStringLiteral("a.pdf"));
        const QByteArray kept = fileHash(dir.filePath("out/a.pdf"));
        const Run run = stamp(QStringList { "--quiet", "--no-clobber", "--stamp", "rot.png" } + files
            + QStringList { "--output-dir", dir.filePath("out") });
        // Exit code 1 because one file was not written, although c.pdf was.
        QCOMPARE(run.exitCode, 1);
        // --quiet prints nothing on standard output, not even for the file that was written.
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(
                     QStringLiteral("a.pdf: „%1“ gibt es schon; nicht ersetzt.").arg(dir.filePath("out/a.pdf"))),
            qPrintable(run.err));
        QCOMPARE(fileHash(dir.filePath("out/a.pdf")), kept);
        QCOMPARE(pageCount(dir.filePath("out/c.pdf")), 3);
        // No temporary file is left in the output folder, hidden ones included.
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList({ "a.pdf", "c.pdf" }));
    }

    void help()
    {
        const Run run = stamp({ "--help" });
        QCOMPARE(run.exitCode, 0);
        // The help text goes to standard output with exit code 0.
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
        // Numbers have the form YEAR-00001 with the current year, so the expected text is built
        // from the same year.
        const QString year = QString::number(QDate::currentDate().year());
        const QStringList text { "--text", "EINGEGANGEN|{Datum}|Nr. {Nr}", "--pages", "1" };

        // The inputs are given out of name order to show that numbers follow the order of the
        // inputs.
        const Run dry = stamp(text + QStringList { "t2.pdf", "t1.pdf", "t3.pdf", "--output-dir", "text", "--dry-run" });
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dry.out.count(QStringLiteral("Probelauf")), 3);
        QVERIFY(dry.out.contains(
            QStringLiteral("t3.pdf → text/t3.pdf: 1 Stempel auf 1 Seite, Nr. %1-00003 (Probelauf").arg(year)));
        QVERIFY(!QFile::exists(path("text")));
        // The dry run previews the numbers but does not take them: no counter file is created.
        QVERIFY(!QFile::exists(path("home/data/Markwell/Eingangsnummer.txt")));

        const Run run = stamp(text + QStringList { "t2.pdf", "t1.pdf", "t3.pdf", "--output-dir", "text" });
        QCOMPARE(run.exitCode, 0);
        // The real run starts again at 00001; had the dry run taken numbers, t2 would have
        // received 00004.
        QCOMPARE(run.out,
            QStringLiteral("t2.pdf → text/t2.pdf: 1 Stempel auf 1 Seite, Nr. %1-00001\n"
                           "t1.pdf → text/t1.pdf: 1 Stempel auf 1 Seite, Nr. %1-00002\n"
                           "t3.pdf → text/t3.pdf: 1 Stempel auf 1 Seite, Nr. %1-00003\n")
                .arg(year));
        QFile journal(path("home/data/Markwell/Eingangsbuch.csv"));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray bytes = journal.readAll();
        // The journal begins with a UTF-8 byte order mark, and its header is separated by
        // semicolons and ends with CRLF.
        QVERIFY(
            bytes.startsWith("\xEF\xBB\xBFNr;Datum;Uhrzeit;Quelle;Ausgabe;Seiten;Stempel;K\xC3\xBCrzel;SHA-256\r\n"));
        const QList<QByteArray> lines = bytes.split('\n');
        // The header, three rows, and the empty piece after the final newline make 5.
        QCOMPARE(lines.size(), 5);
        // lines[2] is the second row, t1's; trimmed drops the CR before the fields are split.
        const QList<QByteArray> second = lines[2].trimmed().split(';');
        QCOMPARE(second[0], (year + QStringLiteral("-00002")).toUtf8());
        QCOMPARE(second[3], path("t1.pdf").toUtf8());
        QCOMPARE(second[4], path("text/t1.pdf").toUtf8());
        QCOMPARE(second[5], QByteArray("1"));
        // The last column is the hex SHA-256 of the written copy.
        QCOMPARE(second[8], fileHash(path("text/t1.pdf")).toHex());

        // A stamp without page fields is one picture; one with them is its
        // frame once and a picture per character shown on any page ("S e i t
        // v o n 1 2 3"), not a picture per page. (A picture with its soft
        // mask counts as two image objects.)
        QCOMPARE(stamp({ "--text", "ERLEDIGT|{Datum}", "scan.pdf", "-o", "dated.pdf" }).exitCode, 0);
        QCOMPARE(imageCount(path("dated.pdf")), 2);
        QCOMPARE(stamp({ "--text", "Seite {Seite} von {Seiten}", "scan.pdf", "-o", "paged.pdf" }).exitCode, 0);
        // One frame and ten distinct characters, each a picture with a soft mask: 2 × (1 + 10) =
        // 22.
        QCOMPARE(imageCount(path("paged.pdf")), 2 * (1 + 10));

        const Run missing = stamp({ "--text", "KONTIERT|{Konto}", "scan.pdf", "-o", "konto.pdf" });
        QCOMPARE(missing.exitCode, 2);
        // The error tells how to supply the missing field.
        QVERIFY(missing.err.contains(QStringLiteral("--field Konto=")));
        QVERIFY(!QFile::exists(path("konto.pdf")));
        QCOMPARE(
            stamp({ "--text", "KONTIERT|{Konto}", "--field", "Konto=4711", "scan.pdf", "-o", "konto.pdf" }).exitCode,
            0);
    }
};

MARKWELL_TEST_MAIN(TestStampCommand, QGuiApplication)
#include "tst_stampcommand.moc"
