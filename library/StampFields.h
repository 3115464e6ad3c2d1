// SPDX-License-Identifier: GPL-3.0-or-later
// Fields in a text stamp's lines, written in braces with an optional format
// after a colon: {Datum}, {Datum:T.M.JJ}, {Uhrzeit}, {Kürzel}, {Nr:JJJJ-#####},
// {Datei}, {Seite}, {Seiten}; any other name is a free field the user fills
// in ({Konto}). "{{" and "}}" stand for a brace of their own.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace markwell {

namespace field {
inline const QString date = QStringLiteral("Datum");
inline const QString time = QStringLiteral("Uhrzeit");
inline const QString initials = QStringLiteral("Kürzel");
inline const QString number = QStringLiteral("Nr");
inline const QString file = QStringLiteral("Datei");
inline const QString page = QStringLiteral("Seite");
inline const QString pageCount = QStringLiteral("Seiten");

inline const QString defaultDateFormat = QStringLiteral("TT.MM.JJJJ");
inline const QString defaultTimeFormat = QStringLiteral("HH:MM");
inline const QString defaultNumberFormat = QStringLiteral("JJJJ-#####");

// The fields the program fills itself, in the order the designer lists them.
QStringList knownNames();
} // namespace field

// One number of the shared counter: the year it belongs to and its place
// in that year (from 1).
struct RunningNumber {
    int year = 0;
    qint64 sequence = 0;

    friend bool operator==(const RunningNumber&, const RunningNumber&) = default;
};

// Everything a stamp's fields can be filled from. Times are shown in the
// time zone `now` carries.
struct FieldValues {
    QDateTime now;
    QString initials;
    std::optional<RunningNumber> number; // absent: the format with its '#' kept
    QString fileName; // the source's name, e.g. "Rechnung.pdf"
    qint64 page = 0; // from 1; 0 when not known
    qint64 pageCount = 0;
    QHash<QString, QString> free; // free field name to its value
};

struct FieldReference {
    QString name;
    QString format; // empty when none was given

    friend bool operator==(const FieldReference&, const FieldReference&) = default;
};

// The fields of `text` in order of appearance (repeats kept).
QList<FieldReference> fieldsIn(const QString& text);
// `text` with every field replaced; a free field without a value becomes empty.
QString expandFields(const QString& text, const FieldValues& values);
QStringList expandFields(const QStringList& lines, const FieldValues& values);

// Date patterns: TT/T day, MM/M month, JJJJ/JJ year; other characters stay.
QString formatStampDate(const QDate& date, const QString& format);
// Time patterns: HH/H hours, MM minutes, SS seconds.
QString formatStampTime(const QTime& time, const QString& format);
// Number patterns: JJJJ/JJ the number's year, a run of '#' the sequence
// padded with zeros to the run's length (longer numbers are not cut).
QString formatRunningNumber(const std::optional<RunningNumber>& number, int year, const QString& format);

// What the lines ask for.
struct FieldUse {
    bool number = false;
    bool dateOrTime = false;
    bool initials = false;
    bool pages = false; // {Seite} or {Seiten}: drawn per page
    QStringList free; // free field names, first appearance first, each once
};
FieldUse fieldUse(const QStringList& lines);

} // namespace markwell
