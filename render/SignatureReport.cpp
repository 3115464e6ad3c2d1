// SPDX-License-Identifier: GPL-3.0-or-later
// The signature report: a magic number, then per document a count and its
// findings, in QDataStream's fixed Qt 6.0 encoding.
#include "render/SignatureReport.h"

#include <QDataStream>
#include <QIODevice>

namespace markwell::render {

namespace {

constexpr quint32 kMagic = 0x4d575331; // "MWS1"

} // namespace

QByteArray encodeSignatureReport(const SignatureReport& report)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << quint32(report.size());
    for (const QList<SignatureFinding>& findings : report) {
        out << quint32(findings.size());
        for (const SignatureFinding& finding : findings)
            out << finding.field << finding.signer << finding.signingTime << finding.intact;
    }
    return bytes;
}

std::optional<SignatureReport> decodeSignatureReport(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 documents = 0;
    in >> magic >> documents;
    // Every document and finding takes some bytes, so a count larger than the
    // report is no report, however the stream would cope.
    if (in.status() != QDataStream::Ok || magic != kMagic || documents > quint64(bytes.size()))
        return std::nullopt;
    SignatureReport report;
    for (quint32 d = 0; d < documents && in.status() == QDataStream::Ok; ++d) {
        quint32 count = 0;
        in >> count;
        if (count > quint64(bytes.size()))
            return std::nullopt;
        QList<SignatureFinding> findings;
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            SignatureFinding finding;
            in >> finding.field >> finding.signer >> finding.signingTime >> finding.intact;
            findings.append(finding);
        }
        report.append(findings);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return report;
}

} // namespace markwell::render
