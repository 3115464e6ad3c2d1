// SPDX-License-Identifier: GPL-3.0-or-later
// Signing by incremental update: the revision writer appends the signature
// dictionary with placeholders of fixed width, which are then filled in.
#include "common/SignedPdf.h"

#include "platform/PdfRevision.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <exception>

namespace markwell::test {

namespace {

// The /Contents string holds this many NUL bytes. signPdf expects them written as 2 × 8192 hex
// zeros between angle brackets, which it finds and overwrites with the DER signature in hex.
constexpr int signatureRoom = 8192; // bytes of DER the placeholder takes

// Runs a command to completion. A timeout, a crash or a nonzero exit fails the test, reporting the
// command line and its standard error.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1String(": ")
                         + QString::fromLocal8Bit(process.readAllStandardError())),
            __FILE__, __LINE__);
        return false;
    }
    return true;
}

// Returns false so callers can write `return fail(...)` in functions that return bool.
bool fail(const char* message)
{
    QTest::qFail(message, __FILE__, __LINE__);
    return false;
}

// The revision that adds the signature field on the first page, with a
// placeholder value and byte range.
QByteArray withSignatureRevision(const QByteArray& source, const SignOptions& options)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    const QByteArray password = options.password.toUtf8();
    pdf.processMemoryFile(
        "unsigned", source.constData(), size_t(source.size()), password.isEmpty() ? nullptr : password.constData());
    PdfRevision revision(pdf, source);
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();

    const QPDFObjGen signatureId = revision.newObject();
    // Each ByteRange entry is a ten-digit placeholder, so the real offsets can later be written in
    // the same width without shifting any byte.
    QPDFObjectHandle signature = QPDFObjectHandle::parse("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter "
                                                         "/adbe.pkcs7.detached /ByteRange [0 1111111111 2222222222 "
                                                         "3333333333] /M (D:20260101120000Z) /Name (Test Signer) >>");
    signature.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(signatureRoom, '\0')));
    // For a certification, the signature gets a DocMDP reference whose /P is the permission level
    // 1 to 3. Further down, the catalog gets /Perms pointing at the same signature.
    if (options.certification > 0)
        signature.replaceKey("/Reference",
            QPDFObjectHandle::parse("[<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type "
                                    "/TransformParams /V /1.2 /P "
                + std::to_string(options.certification) + " >> >>]"));
    revision.setObject(signatureId, signature);

    const QPDFObjGen fieldId = revision.newObject();
    QPDFObjectHandle field = QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 >>");
    field.replaceKey("/V", PdfRevision::reference(signatureId));
    field.replaceKey("/P", page);
    revision.setObject(fieldId, field);

    // The page and catalog are copied shallowly, changed, and written under their existing object
    // numbers. The revision thus overrides them while the objects in `pdf` keep their old
    // contents. Existing annotations are kept and the field is appended.
    QPDFObjectHandle newPage = page.shallowCopy();
    QPDFObjectHandle annotations
        = page.getKey("/Annots").isArray() ? page.getKey("/Annots").shallowCopy() : QPDFObjectHandle::newArray();
    annotations.appendItem(PdfRevision::reference(fieldId));
    newPage.replaceKey("/Annots", annotations);
    revision.setObject(page.getObjGen(), newPage);

    QPDFObjectHandle root = pdf.getRoot().shallowCopy();
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({ PdfRevision::reference(fieldId) }));
    // SigFlags 3 sets SignaturesExist and AppendOnly. This /AcroForm replaces any form the source
    // had and lists only the signature field.
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
    root.replaceKey("/AcroForm", form);
    if (options.certification > 0) {
        QPDFObjectHandle perms = QPDFObjectHandle::newDictionary();
        perms.replaceKey("/DocMDP", PdfRevision::reference(signatureId));
        root.replaceKey("/Perms", perms);
    }
    revision.setObject(pdf.getRoot().getObjGen(), root);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Empty bytes tell signPdf that the revision could not be written.
    if (!revision.write(buffer))
        return {};
    return bytes;
}

} // namespace

bool signPdf(const QString& source, const QString& target, const QString& dir, const SignOptions& options)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail("cannot read the PDF to sign");
    QByteArray bytes;
    try {
        bytes = withSignatureRevision(in.readAll(), options);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (bytes.isEmpty())
        return fail("cannot append the signature revision");

    const QByteArray placeholder = '<' + QByteArray(2 * signatureRoom, '0') + '>';
    // lastIndexOf finds the placeholder in the appended revision rather than anywhere earlier in
    // the file.
    const qsizetype valueStart = bytes.lastIndexOf(placeholder);
    if (valueStart >= 0) {
        const qsizetype valueEnd = valueStart + placeholder.size();
        // The ByteRange becomes [0 valueStart valueEnd rest], with the leading 0 already written.
        // For example, '<' at 1000 and a 16386-byte placeholder give valueEnd 17386, and an
        // 18000-byte file leaves 614.
        const qint64 ranges[] = { valueStart, valueEnd, bytes.size() - valueEnd };
        const char* const marks[] = { "1111111111", "2222222222", "3333333333" };
        for (int i = 0; i < 3; ++i) {
            const qsizetype at = bytes.lastIndexOf(marks[i]);
            if (at < 0)
                return fail("no byte range placeholder");
            // Right-justifying to ten characters pads with spaces, as in "      1000", so the file
            // length and every later offset stay unchanged.
            bytes.replace(at, 10, QByteArray::number(ranges[i]).rightJustified(10, ' '));
        }

        const QDir folder(dir);
        const QString key = folder.filePath(QStringLiteral("signer-key.pem"));
        const QString certificate = folder.filePath(QStringLiteral("signer-cert.pem"));
        const QString signedBytes = folder.filePath(QStringLiteral("signed-bytes.bin"));
        const QString signatureFile = folder.filePath(QStringLiteral("signature.der"));
        // The key and certificate are made once per folder and reused while the certificate
        // exists.
        if (!QFile::exists(certificate)
            && !run(QStringLiteral("openssl"),
                { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate, "-subj",
                    "/CN=Test Signer", "-days", "3650" }))
            return false;
        QFile data(signedBytes);
        // The bytes to sign are everything outside the placeholder, angle brackets included,
        // matching the byte range.
        if (!data.open(QIODevice::WriteOnly) || data.write(bytes.left(valueStart) + bytes.mid(valueEnd)) < 0)
            return fail("cannot write the bytes to sign");
        data.close();
        // Without -nodetach, openssl cms writes a detached signature, as adbe.pkcs7.detached
        // expects.
        if (!run(QStringLiteral("openssl"),
                { "cms", "-sign", "-binary", "-md", "sha256", "-in", signedBytes, "-signer", certificate, "-inkey", key,
                    "-outform", "DER", "-out", signatureFile }))
            return false;
        QFile signature(signatureFile);
        if (!signature.open(QIODevice::ReadOnly))
            return fail("no signature written");
        const QByteArray hex = signature.readAll().toHex();
        if (hex.size() > 2 * signatureRoom)
            return fail("signature larger than its placeholder");
        // The hex goes right after the '<'; the zeros left behind pad the value to its fixed
        // width.
        bytes.replace(valueStart + 1, hex.size(), hex);
    }
    // An encrypted file hides the placeholder: its signature stays a dummy.

    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return fail("cannot write the signed PDF");
    return true;
}

} // namespace markwell::test
