// SPDX-License-Identifier: GPL-3.0-or-later
// Signs test PDFs with a throwaway key, as a signing program does: the
// signature and its field are appended as a revision of their own, and a
// detached CMS signature made with the openssl command covers every byte
// but the signature's own value.
#pragma once

#include <QString>

namespace markwell::test {

struct SignOptions {
    // 0 an approval signature; 1 to 3 a certification with that DocMDP
    // permission.
    int certification = 0;
    // Opens the source (and the result) when it is encrypted.
    QString password {};
};

// Writes the signed copy of the PDF at `source` to `target` in `dir` (which
// also takes the key and certificate); false, with the current test failed,
// when openssl or qpdf fail. An encrypted source gets a signature whose
// value is encrypted with the rest and so does not verify; it serves tests
// of detection and refusal.
bool signPdf(const QString& source, const QString& target, const QString& dir, const SignOptions& options = {});

} // namespace markwell::test
