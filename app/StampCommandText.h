// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamps in "markwell stamp": a library text stamp named by --stamp, a
// one-off stamp from --text "A|B|C", free fields from --field NAME=VALUE;
// one running number per output file, taken when that file is written.
#pragma once

#include "document/StampRequest.h"
#include "document/TextPlacements.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace markwell {

class PdfDocument;
class StampLibrary;

// A "NAME=VALUE" of --field; empty when there is no '=' or no name.
std::optional<std::pair<QString, QString>> parseFieldArgument(const QString& argument);

class CommandTextStamps {
public:
    // `libraryRoot`: where the counter and the journal are; `now`: the
    // time every stamp of this run shows.
    CommandTextStamps(QString libraryRoot, QDateTime now, QHash<QString, QString> fields, QString initials);

    // The text stamp of a library entry, as a request placed at its real
    // size; empty when the entry is no text stamp. Fails when a free field
    // or the initials are not given.
    std::optional<Result<StampRequest>> fromLibrary(
        const StampLibrary& library, const QUuid& presetID, const QString& displayName);
    // A one-off stamp in the built-ins' look.
    Result<StampRequest> fromText(const QString& text);

    bool any() const { return !m_sources.isEmpty(); }

    // The copy of one input with its text stamps drawn for good; takes the
    // next number when one shows {Nr}, or with `dryRun` only shows which
    // number it would be (counting the files before it in this run).
    Result<FinishedCopy> finish(
        const PdfDocument& document, const StampPageMap& stampsByPage, const QString& input, bool dryRun);
    // The journal line of a written copy; empty, or why it failed.
    QString journal(const FinishedCopy& copy, const QString& input, const QString& output) const;

private:
    Result<StampRequest> request(TextStampSource source, const QString& label);

    QString m_root;
    QDateTime m_now;
    QHash<QString, QString> m_fields;
    QString m_initials;
    // Request key (its presetID) to the stamp; placements are matched by it.
    QHash<QUuid, TextStampSource> m_sources;
    qint64 m_dryRunNumbers = 0; // numbers a dry run has pretended to take
};

} // namespace markwell
