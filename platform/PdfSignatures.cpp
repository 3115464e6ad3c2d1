// SPDX-License-Identifier: GPL-3.0-or-later
// Signature detection reads qpdf's parse the exporter writes from; the
// check of a written copy asks poppler, a second reader that verifies the
// signed digests itself.
#include "platform/PdfSignatures.h"

#include "platform/PdfDocument.h"
#include "platform/PdfDocumentImpl.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QMap>

#include <set>

namespace markwell {

namespace {

// Field types are inherited from the parent field.
bool isSignatureField(QPDFObjectHandle field)
{
    for (int depth = 0; depth < 32 && field.isDictionary(); ++depth) {
        QPDFObjectHandle type = field.getKey("/FT");
        if (type.isName())
            return type.getName() == "/Sig";
        field = field.getKey("/Parent");
    }
    return false;
}

void countSignatures(QPDFObjectHandle field, std::set<QPDFObjGen>& seen, int depth, int& count)
{
    if (!field.isDictionary() || depth > 32 || (field.isIndirect() && !seen.insert(field.getObjGen()).second))
        return;
    if (isSignatureField(field) && field.getKey("/V").isDictionary())
        ++count;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray())
        for (QPDFObjectHandle kid : kids.aitems())
            countSignatures(kid, seen, depth + 1, count);
}

// The DocMDP permission of the certification signature; a transform
// without /P means 2.
int certificationLevel(QPDFObjectHandle root)
{
    QPDFObjectHandle signature = root.getKey("/Perms").getKey("/DocMDP");
    if (!signature.isDictionary())
        return 0;
    QPDFObjectHandle references = signature.getKey("/Reference");
    if (references.isArray()) {
        for (QPDFObjectHandle reference : references.aitems()) {
            if (!reference.isDictionary() || !reference.getKey("/TransformMethod").isNameAndEquals("/DocMDP"))
                continue;
            QPDFObjectHandle level = reference.getKey("/TransformParams").getKey("/P");
            if (level.isInteger() && level.getIntValue() >= 1 && level.getIntValue() <= 3)
                return int(level.getIntValue());
            return 2;
        }
    }
    return 2;
}

} // namespace

PdfSignatureState signatureState(const PdfDocument& document)
{
    PdfSignatureState state;
    try {
        QPDF& pdf = *document.impl().qpdf;
        QPDFObjectHandle root = pdf.getRoot();
        std::set<QPDFObjGen> seen;
        QPDFObjectHandle fields = root.getKey("/AcroForm").getKey("/Fields");
        if (fields.isArray())
            for (QPDFObjectHandle field : fields.aitems())
                countSignatures(field, seen, 0, state.signatures);
        state.certificationLevel = certificationLevel(root);
        state.encrypted = pdf.isEncrypted();
    } catch (const std::exception&) {
    }
    return state;
}

QList<PdfSignatureInfo> checkSignatures(const QByteArray& bytes)
{
    QList<PdfSignatureInfo> infos;
    // A signer fills in the byte range after writing, so it stands in the
    // file's plain bytes; a file without one is not handed to the
    // validator at all.
    if (!bytes.contains("/ByteRange"))
        return infos;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        return infos;
    for (const std::unique_ptr<Poppler::FormFieldSignature>& field : document->signatures()) {
        if (field->signatureType() == Poppler::FormFieldSignature::UnsignedSignature)
            continue;
        // Trust in the certificate is the recipient's matter; what a copy
        // can break is the digest over the signed bytes.
        const Poppler::SignatureValidationInfo validation = field->validate(0, QDateTime::currentDateTimeUtc());
        PdfSignatureInfo info;
        info.field = field->fullyQualifiedName();
        info.signer = validation.signerName();
        if (validation.signingTime() > 0)
            info.signingTime = QDateTime::fromSecsSinceEpoch(qint64(validation.signingTime()));
        info.intact = validation.signatureStatus() == Poppler::SignatureValidationInfo::SignatureValid;
        infos.append(info);
    }
    return infos;
}

Result<void> checkSignaturesKept(const QByteArray& source, const QByteArray& copy, int* intactKept)
{
    if (intactKept)
        *intactKept = 0;
    if (!copy.startsWith(source))
        return Error(ErrorKind::copyFailedCheck, QStringLiteral("die signierten Bytes der Quelle wären verändert."));
    QMap<QString, int> intactInCopy;
    for (const PdfSignatureInfo& info : checkSignatures(copy))
        if (info.intact)
            ++intactInCopy[info.field];
    int kept = 0;
    for (const PdfSignatureInfo& info : checkSignatures(source)) {
        if (!info.intact)
            continue;
        if (intactInCopy.value(info.field) <= 0)
            return Error(ErrorKind::copyFailedCheck,
                QStringLiteral("die Signatur „%1“ wäre nicht mehr gültig.").arg(info.field));
        --intactInCopy[info.field];
        ++kept;
    }
    if (intactKept)
        *intactKept = kept;
    return {};
}

} // namespace markwell
