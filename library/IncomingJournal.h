// SPDX-License-Identifier: GPL-3.0-or-later
// The incoming-mail journal "Eingangsbuch.csv" in the library folder: one
// line per saved copy that carries a numbered or dated text stamp, in the
// form spreadsheet programs open directly (UTF-8 with BOM, ';' between
// fields, CRLF, a header line first).
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace markwell {

struct JournalEntry {
    QString number; // as printed on the stamp; empty for a stamp without one
    QDateTime savedAt; // written in its own time zone
    QString source; // paths as given
    QString output;
    QString pages; // stamped pages, from 1, as a page list: "1-3, 7"
    QString stampName;
    QString initials;
    QByteArray sha256; // of the output, lower-case hex

    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

namespace journal {

inline const QString fileName = QStringLiteral("Eingangsbuch.csv");

// The header line, CRLF included (without the BOM).
QByteArray headerLine();
// One entry as a line, CRLF included. Fields holding ';', '"', a line
// break or a leading or trailing space are quoted, inner quotes doubled.
QByteArray line(const JournalEntry& entry);

// Zero-based page indices as a page list from 1: {0,1,2,6} gives "1-3, 7".
QString pageListText(QList<qint64> pageIndices);

// Lower-case hex SHA-256 of the file's contents.
Result<QByteArray> sha256OfFile(const QString& path);

} // namespace journal

// Appends `entry` to the journal in `libraryRoot`, creating the file with
// BOM and header when it is missing or empty. Each line is written with one
// write() under an exclusive lock and flushed, so concurrent savers never
// interleave; a line torn by a power cut is closed before the next one, so
// it never swallows it.
Result<void> appendToJournal(const QString& libraryRoot, const JournalEntry& entry);

} // namespace markwell
