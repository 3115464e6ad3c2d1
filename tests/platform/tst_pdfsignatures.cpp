// SPDX-License-Identifier: GPL-3.0-or-later
// Signed sources: what is detected at open, which stamped copies keep the
// signatures intact (checked by a validator, byte for byte and in pixels),
// and which are refused without a file written.
#include "common/PdfFixtures.h"
#include "common/Renderings.h"
#include "common/SignedPdf.h"
#include "common/TestEnvironment.h"
#include "document/PDFExporter.h"
#include "platform/ImageCodec.h"
#include "platform/PageGeometry.h"
#include "platform/PdfSignatures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;
using markwell::test::FixtureOptions;
using markwell::test::FixturePage;
using markwell::test::readFileBytes;
using markwell::test::renderWithMutool;
using markwell::test::renderWithPoppler;

namespace {

// Top half red, bottom half blue: tells up from down in a rendering.
QByteArray orientationPng()
{
    // An 80 by 40 image whose top 20 rows are red and bottom 20 rows blue, so a stamp shown upside
    // down or turned would put blue where red is expected in the rendering checks.
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 80, 20, Qt::red);
    painter.fillRect(0, 20, 80, 20, Qt::blue);
    painter.end();
    return encodePng(image).value();
}

// Runs qpdf's structural check on a written copy and returns its exit code, so only a clean 0
// passes the comparison in stampsKeepTheSignature.
int qpdfCheck(const QString& path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), { "--check", path });
    // A start failure, a two-minute timeout or a crash all give -1, so none of them can pass as a
    // clean check.
    if (!qpdf.waitForFinished(120000) || qpdf.exitStatus() != QProcess::NormalExit)
        return -1;
    return qpdf.exitCode();
}

} // namespace

// Each test writes its fixtures into a temporary directory that init replaces, builds a signed
// source with signedSource, and then either opens, stamps, or validates it.
class TestPdfSignatures : public QObject {
    Q_OBJECT

private slots:
    void init();
    void detectsSignatures_data();
    void detectsSignatures();
    void stampsKeepTheSignature_data();
    void stampsKeepTheSignature();
    void refusesWhatTheSignatureForbids_data();
    void refusesWhatTheSignatureForbids();
    void changedSignedBytesAreFound();
    void brokenValidatorFailsReadably_data();
    void brokenValidatorFailsReadably();

private:
    // Writes a plain fixture and signs it into the same directory; see the definition for how
    // failure and the unsigned case are reported.
    QString signedSource(const QList<FixturePage>& pages, const FixtureOptions& fixture, int certification);

    // Owned by the test and replaced in init, so each row starts with an empty directory and can
    // reuse fixed names such as signed.pdf and stamped.pdf.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPdfSignatures::init()
{
    // Qt Test calls init before every test function and every data row; resetting the pointer also
    // drops the previous directory.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The signed file, or an empty path (the test already failed); a negative
// certification leaves it unsigned.
QString TestPdfSignatures::signedSource(
    const QList<FixturePage>& pages, const FixtureOptions& fixture, int certification)
{
    // An empty path means the fixture could not be written, and it is passed straight on so
    // callers need only one isEmpty check.
    const QString plain = test::writeFixturePdf(m_dir->path(), pages, fixture);
    if (plain.isEmpty() || certification < 0)
        return plain;
    // A fixed name inside the per-row directory; within one row it is written only once.
    const QString target = m_dir->filePath(QStringLiteral("signed.pdf"));
    // The fixture's user password is forwarded so the signer can open the file when the fixture is
    // encrypted.
    const test::SignOptions options { .certification = certification, .password = fixture.userPassword };
    // A signing failure also yields an empty path rather than the unsigned file, so a row never
    // silently tests an unsigned source as signed.
    return test::signPdf(plain, target, m_dir->path(), options) ? target : QString();
}

void TestPdfSignatures::detectsSignatures_data()
{
    QTest::addColumn<int>("certification");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<PdfSignatureState>("expected");

    // -1 skips signing, so the expected state is default-constructed with no signatures.
    QTest::newRow("unsigned") << -1 << false << PdfSignatureState {};
    QTest::newRow("approval") << 0 << false << PdfSignatureState { .signatures = 1 };
    // Levels 1 to 3 are certification signatures; level 0 in the row above is an approval
    // signature, which expects no certification level.
    for (int level = 1; level <= 3; ++level)
        QTest::addRow("certified P %d", level)
            << level << false << PdfSignatureState { .signatures = 1, .certificationLevel = level };
    // Only an owner password is set, and the expected state marks the file encrypted.
    QTest::newRow("encrypted approval") << 0 << true << PdfSignatureState { .signatures = 1, .encrypted = true };
}

void TestPdfSignatures::detectsSignatures()
{
    QFETCH(int, certification);
    QFETCH(bool, encrypted);
    QFETCH(PdfSignatureState, expected);

    FixtureOptions fixture;
    if (encrypted)
        fixture.ownerPassword = QStringLiteral("owner");
    const QString source = signedSource({ FixturePage { .text = "Vertrag" } }, fixture, certification);
    QVERIFY(!source.isEmpty());
    const auto document = test::openPdf(source);
    QVERIFY(document);
    const PdfSignatureState state = signatureState(*document);
    QCOMPARE(state.signatures, expected.signatures);
    QCOMPARE(state.certificationLevel, expected.certificationLevel);
    QCOMPARE(state.encrypted, expected.encrypted);

    // The test's own signature verifies where the file is not encrypted.
    const QList<PdfSignatureInfo> infos = checkSignatures(readFileBytes(source));
    QCOMPARE(infos.size(), expected.signatures);
    for (const PdfSignatureInfo& info : infos) {
        QCOMPARE(info.field, QStringLiteral("Signature1"));
        // For the encrypted row only the field name is compared; intactness and signer are checked
        // just for unencrypted files.
        if (!encrypted) {
            QVERIFY(info.intact);
            QCOMPARE(info.signer, QStringLiteral("Test Signer"));
        }
    }
}

void TestPdfSignatures::stampsKeepTheSignature_data()
{
    QTest::addColumn<int>("certification"); // -1: unsigned, stamps as annotations on request
    QTest::addColumn<bool>("xrefStream");
    QTest::addColumn<FixturePage>("page");
    QTest::addColumn<QRectF>("rect"); // page space

    // A single unrotated page whose crop equals its media box, so page space and display space
    // coincide apart from the y direction.
    const FixturePage plain { .mediaBox = QRectF(0, 0, 400, 500), .text = "Vertrag" };
    const FixturePage turned {
        .mediaBox = QRectF(50, 20, 500, 700), .cropBox = QRectF(60, 40, 400, 600), .rotate = 90, .text = "Vertrag"
    };
    QTest::newRow("approval, table") << 0 << false << plain << QRectF(100, 300, 160, 80);
    QTest::newRow("approval, xref stream") << 0 << true << plain << QRectF(100, 300, 160, 80);
    QTest::newRow("certified P 3") << 3 << false << plain << QRectF(100, 300, 160, 80);
    // On screen 160 wide and 80 high, so 80 by 160 in page space.
    QTest::newRow("approval, rotated and cropped") << 0 << false << turned << QRectF(150, 200, 80, 160);
    // An unsigned source saved with asAnnotations, so the stamp still arrives as an appended
    // annotation and the prefix and annotation checks below apply to it too.
    QTest::newRow("unsigned on request, rotated") << -1 << false << turned << QRectF(150, 200, 80, 160);
}

void TestPdfSignatures::stampsKeepTheSignature()
{
    QFETCH(int, certification);
    QFETCH(bool, xrefStream);
    QFETCH(FixturePage, page);
    QFETCH(QRectF, rect);

    const QString source = signedSource({ page }, FixtureOptions { .xrefStream = xrefStream }, certification);
    QVERIFY(!source.isEmpty());
    const QByteArray sourceBytes = readFileBytes(source);
    const auto document = test::openPdf(source);
    QVERIFY(document);
    const PageGeometry geometry = document->page(0)->geometry;
    StampPageMap map;
    insertStamp(map, StampItem(0, rect, 2.0, orientationPng()));

    const QString target = m_dir->filePath(QStringLiteral("stamped.pdf"));
    // Annotation output is requested only for unsigned sources; signed ones are expected to choose
    // it themselves.
    const auto saved = PDFExporter::save(*document, map, target, { .asAnnotations = certification < 0 });
    QVERIFY2(saved.ok(), saved.ok() ? "" : qPrintable(saved.error().description()));
    const bool isSigned = certification >= 0;
    // One kept signature for each signed row and zero for the unsigned row; the notice text about
    // the signature must appear exactly when the source was signed.
    QCOMPARE(saved.value().signaturesKept, isSigned ? 1 : 0);
    QCOMPARE(saved.value().notice().contains(QStringLiteral("Signatur bleibt gültig")), isSigned);

    // The signed bytes are the copy's beginning, and a validator finds the
    // signature intact.
    const QByteArray copy = readFileBytes(target);
    // The whole source is a prefix of the copy, meaning the stamp was appended as an update after
    // the signed byte range, never written into it.
    QVERIFY(copy.startsWith(sourceBytes));
    QVERIFY(copy.size() > sourceBytes.size());
    if (isSigned) {
        const QList<PdfSignatureInfo> infos = checkSignatures(copy);
        QCOMPARE(infos.size(), 1);
        QVERIFY(infos[0].intact);
    }
    // Run for every row, including the unsigned one.
    QCOMPARE(qpdfCheck(target), 0);

    // The page's content is the source's; the stamp is the last annotation,
    // a locked, printed stamp on the placement's box.
    QPDF before;
    before.setSuppressWarnings(true);
    // Both files are parsed from memory with warnings suppressed, so the comparisons see the exact
    // bytes read above.
    before.processMemoryFile("source", sourceBytes.constData(), size_t(sourceBytes.size()));
    QPDF after;
    after.setSuppressWarnings(true);
    after.processMemoryFile("copy", copy.constData(), size_t(copy.size()));
    QPDFObjectHandle oldPage = QPDFPageDocumentHelper(before).getAllPages().at(0).getObjectHandle();
    QPDFObjectHandle newPage = QPDFPageDocumentHelper(after).getAllPages().at(0).getObjectHandle();
    // Comparing unparsed values compares the references themselves, so the page must still point
    // at the very same content and resource objects.
    QCOMPARE(newPage.getKey("/Contents").unparse(), oldPage.getKey("/Contents").unparse());
    QCOMPARE(newPage.getKey("/Resources").unparse(), oldPage.getKey("/Resources").unparse());
    QPDFObjectHandle annotations = newPage.getKey("/Annots");
    // A source page without an /Annots array counts as zero, and the stamp must then be the only
    // annotation.
    const int oldCount = oldPage.getKey("/Annots").isArray() ? oldPage.getKey("/Annots").getArrayNItems() : 0;
    QCOMPARE(annotations.getArrayNItems(), oldCount + 1);
    QPDFObjectHandle stamp = annotations.getArrayItem(oldCount);
    QVERIFY(stamp.getKey("/Subtype").isNameAndEquals("/Stamp"));
    // 4, 64 and 128 are the PDF annotation flags Print, ReadOnly and Locked, so the expected value
    // is 196.
    QCOMPARE(stamp.getKey("/F").getIntValue(), 4 | 64 | 128);
    const auto box = stamp.getKey("/Rect").getArrayAsRectangle();
    // QRectF's bottom is y plus height, which is the upper edge in PDF's y-up space: for (100,
    // 300, 160, 80), llx must be 100 and ury must be 380.
    QVERIFY(std::abs(box.llx - rect.left()) < 1e-3 && std::abs(box.ury - rect.bottom()) < 1e-3);
    QVERIFY(stamp.getKey("/AP").getKey("/N").isStream());
    // A signed document keeps its /Info as signed.
    if (isSigned)
        QCOMPARE(after.getTrailer().getKey("/Info").unparse(), before.getTrailer().getKey("/Info").unparse());

    // Both renderers show it where the editor did, upright.
    const QRectF shown = pageRectToDisplay(geometry, rect);
    for (const bool mutool : { false, true }) {
        const QImage rendering = mutool ? renderWithMutool(target, 0) : renderWithPoppler(target, 0);
        QVERIFY2(!rendering.isNull(), mutool ? "mutool" : "poppler");
        // The rendering has the display size, so the rotated row's 400 by 600 crop box is expected
        // as 600 by 400.
        QCOMPARE(rendering.size(), displaySize(geometry).toSize());
        // Sampling at a quarter and three quarters of the stamp's height must give red above blue,
        // which proves the image is upright.
        QCOMPARE(test::colourInRendering(rendering, geometry, shown, 0.5, 0.25), QColor(Qt::red));
        QCOMPARE(test::colourInRendering(rendering, geometry, shown, 0.5, 0.75), QColor(Qt::blue));
    }
}

void TestPdfSignatures::refusesWhatTheSignatureForbids_data()
{
    QTest::addColumn<int>("certification");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<ErrorKind>("error");

    QTest::newRow("certified P 1") << 1 << false << ErrorKind::signedNoChanges;
    QTest::newRow("certified P 2") << 2 << false << ErrorKind::signedFormFillingOnly;
    // Approval-signed but encrypted: refused even though an approval signature alone would allow a
    // stamp.
    QTest::newRow("encrypted") << 0 << true << ErrorKind::signedNotStampable;
}

void TestPdfSignatures::refusesWhatTheSignatureForbids()
{
    QFETCH(int, certification);
    QFETCH(bool, encrypted);
    QFETCH(ErrorKind, error);

    FixtureOptions fixture;
    if (encrypted)
        fixture.ownerPassword = QStringLiteral("owner");
    const QString source = signedSource({ FixturePage { .text = "Vertrag" } }, fixture, certification);
    QVERIFY(!source.isEmpty());
    const auto document = test::openPdf(source);
    QVERIFY(document);
    StampPageMap map;
    insertStamp(map, StampItem(0, QRectF(100, 300, 160, 80), 2.0, orientationPng()));

    // Neither a new file nor a changed one.
    const QString fresh = m_dir->filePath(QStringLiteral("fresh.pdf"));
    const QString existing = m_dir->filePath(QStringLiteral("existing.pdf"));
    // A file with known content checks that a refused save leaves an existing target byte for byte
    // as it was.
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    for (const QString& target : { fresh, existing }) {
        const auto saved = PDFExporter::save(*document, map, target);
        QVERIFY(!saved.ok());
        QCOMPARE(saved.error().kind(), error);
        QVERIFY(saved.error().description().contains(QStringLiteral("Es wurde nichts gespeichert.")));
    }
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(readFileBytes(existing), QByteArray("old bytes"));
    // The pattern also matches names with anything after .pdf, so a leftover partial write next to
    // either target would raise the count above three.
    QCOMPARE(QDir(m_dir->path()).entryList({ QStringLiteral("*.pdf*") }, QDir::Files).size(), 3);
}

void TestPdfSignatures::changedSignedBytesAreFound()
{
    const QString source = signedSource({ FixturePage { .text = "Vertrag" } }, {}, 0);
    QVERIFY(!source.isEmpty());
    const QByteArray bytes = readFileBytes(source);

    int kept = -1;
    // Appending bytes keeps the original as a prefix, so the check passes and reports one kept
    // signature.
    QVERIFY(checkSignaturesKept(bytes, bytes + "\n% appended\n", &kept));
    QCOMPARE(kept, 1);

    // One signed byte of the page's text changed: no longer a prefix.
    QByteArray changed = bytes;
    const qsizetype at = changed.indexOf("/MediaBox");
    QVERIFY(at > 0);
    // The character after the slash in /MediaBox is 'M'; making it 'm' changes one byte inside the
    // signed range without changing the length.
    changed[at + 1] = 'm';
    QVERIFY(!checkSignaturesKept(bytes, changed, &kept));
    QCOMPARE(kept, 0);
    // The same change, seen by the validator alone.
    const QList<PdfSignatureInfo> infos = checkSignatures(changed);
    // After the change the validator either finds no signature at all or finds one that is not
    // intact; both are accepted.
    QVERIFY(infos.isEmpty() || !infos[0].intact);
}

void TestPdfSignatures::brokenValidatorFailsReadably_data()
{
    // A stand-in for the worker, as a shell script; empty: no program there.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("timeoutMs"); // short only where the stand-in never ends

    const QString brokeOff = QStringLiteral("die Prüfung der Signaturen brach ab.");
    const QString noEnd = QStringLiteral("die Prüfung der Signaturen kam zu keinem Ende.");
    // An empty script means no file is written, so the program path does not exist and the
    // validator cannot start.
    QTest::newRow("missing") << QByteArray() << QStringLiteral("markwell-signatures startet nicht") << 60000;
    // $$ is the shell's own process id, so the script ends by its own SIGSEGV.
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << brokeOff << 60000;
    QTest::newRow("fails") << QByteArray("exit 1") << brokeOff << 60000;
    QTest::newRow("writes no report") << QByteArray("exit 0") << brokeOff << 60000;
    // Writes a malformed report to descriptor 3, the channel the rows below treat as the report.
    QTest::newRow("writes nonsense") << QByteArray("printf 'MWS1 nonsense' >&3") << brokeOff << 60000;
    // The script never ends within the 300 ms timeout, so the row finishes quickly instead of
    // waiting 600 seconds.
    QTest::newRow("hangs") << QByteArray("exec sleep 600") << noEnd << 300;
    // The script closes descriptor 3 and then sleeps, so a finished report channel alone must not
    // end the wait.
    QTest::newRow("hangs after its report") << QByteArray("exec 3>&-; exec sleep 600") << noEnd << 300;
}

void TestPdfSignatures::brokenValidatorFailsReadably()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    QFETCH(int, timeoutMs);

    const QString source = signedSource({ FixturePage { .text = "Vertrag" } }, {}, 0);
    QVERIFY(!source.isEmpty());
    const QByteArray bytes = readFileBytes(source);
    SignatureValidator validator { .program = m_dir->filePath(QStringLiteral("validator")), .timeoutMs = timeoutMs };
    if (!script.isEmpty()) {
        QFile program(validator.program);
        QVERIFY(program.open(QIODevice::WriteOnly));
        // The shebang line lets the file run directly as a shell script.
        program.write("#!/bin/sh\n" + script + "\n");
        program.close();
        // Owner read and execute only; without the execute bit the row would fail like the missing
        // program instead of exercising the script.
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }

    // An export is refused with the reason, and the program goes on.
    int kept = -1;
    // The copy is a valid prefix extension, so any refusal here can only come from the broken
    // validator.
    const Result<void> checked = checkSignaturesKept(bytes, bytes + "\n% appended\n", &kept, validator);
    QVERIFY(!checked);
    // Every failure mode, from a missing program to a hang, maps to the same error kind, and only
    // the description carries the specific reason.
    QCOMPARE(checked.error().kind(), ErrorKind::copyFailedCheck);
    QVERIFY2(checked.error().description().contains(reason), qPrintable(checked.error().description()));
    QCOMPARE(kept, 0);
    // At open there is nothing to show.
    QVERIFY(checkSignatures(bytes, validator).isEmpty());
}

MARKWELL_TEST_MAIN(TestPdfSignatures, QGuiApplication)
#include "tst_pdfsignatures.moc"
