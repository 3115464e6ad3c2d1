// SPDX-License-Identifier: GPL-3.0-or-later
// Digital signatures of a PDF: whether it carries any, what its
// certification allows, and whether a written copy keeps them valid.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace markwell {

class PdfDocument;

// What the signatures of a document allow a stamped copy to do.
struct PdfSignatureState {
    // Signature fields that hold a signature.
    int signatures = 0;
    // The certification's change permission (the signature's DocMDP
    // transform parameter /P): 1 no changes, 2 form filling and signing,
    // 3 also annotations; 0 when the document is not certified.
    int certificationLevel = 0;
    bool encrypted = false;

    bool isSigned() const { return signatures > 0; }
    // Whether an added annotation keeps the certification's terms.
    bool allowsAnnotations() const { return certificationLevel == 0 || certificationLevel == 3; }

    friend bool operator==(const PdfSignatureState&, const PdfSignatureState&) = default;
};

// Reads the form's signature fields and the catalog's /Perms of the open
// document (qpdf's parse, no rendering). Never fails: a structure it cannot
// read counts as absent. Waits until the document is prepared.
PdfSignatureState signatureState(const PdfDocument& document);

// One signature as a validator sees it (the certificate's trust aside).
struct PdfSignatureInfo {
    QString field; // the field's full name
    QString signer;
    QDateTime signingTime; // invalid when the signature does not say
    bool intact = false; // the signed byte ranges hash to the signed digest
};

// Where signatures are validated: poppler runs in a program of its own,
// so that a file that crashes or stalls it cannot take the program along.
struct SignatureValidator {
    QString program; // empty: the installed check (render::signatureCheckProgram())
    // A check not done by then is ended and counts as failed.
    int timeoutMs = 30000;
};

// Every signature of the PDF in `bytes`, checked with poppler; empty when
// it has none, does not open, or the check failed.
QList<PdfSignatureInfo> checkSignatures(const QByteArray& bytes, const SignatureValidator& validator = {});

// Whether `copy` keeps every signature of `source` that was intact there:
// `source` must be a prefix of `copy`, and poppler must find each such
// signature still intact in the copy. Succeeds when it does; else
// copyFailedCheck with what is wrong, in German, as the end of a sentence
// (also when the check itself failed). `intactKept` is set to the number
// of intact signatures the copy keeps.
Result<void> checkSignaturesKept(const QByteArray& source, const QByteArray& copy, int* intactKept = nullptr,
    const SignatureValidator& validator = {});

} // namespace markwell
