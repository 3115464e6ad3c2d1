// SPDX-License-Identifier: GPL-3.0-or-later
// The one-shot signature check the program runs in a process of its own
// (`markwell-signatures --check-signatures LENGTH...`): how it is called and
// the report it writes back.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace markwell::render {

// The file to check, a read-only memfd, as the worker's standard input.
// Each document to check is a prefix of it of one of the given lengths (an
// incremental update keeps the revision before it as its beginning).
constexpr int kSignatureFileFd = 0;
// The write end of a pipe for the report.
constexpr int kSignatureReportFd = 3;
constexpr const char* kCheckSignaturesOption = "--check-signatures";

// One signature field holding a signature, as poppler validated it.
struct SignatureFinding {
    QString field;
    QString signer;
    qint64 signingTime = 0; // seconds since the epoch; 0 when the signature does not say
    bool intact = false;

    friend bool operator==(const SignatureFinding&, const SignatureFinding&) = default;
};

// The findings of each document, in the order of the lengths.
using SignatureReport = QList<QList<SignatureFinding>>;

QByteArray encodeSignatureReport(const SignatureReport& report);
// The report in `bytes`; nullopt unless they hold exactly one whole report
// (a worker that died while writing leaves a truncated one).
std::optional<SignatureReport> decodeSignatureReport(const QByteArray& bytes);

} // namespace markwell::render
