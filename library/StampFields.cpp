// SPDX-License-Identifier: GPL-3.0-or-later
// Parsing and filling of the fields in text stamp lines.
#include "library/StampFields.h"

#include <QLocale>

namespace markwell {

namespace {

// Calls `literal` for plain text and `reference` for each field, in order.
template <class Literal, class Reference> void scan(const QString& text, Literal&& literal, Reference&& reference)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // A doubled brace is an escape: "{{" and "}}" each give one literal brace, so "{{x}}"
        // yields the text "{x}" and no field.
        if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && i + 1 < text.size() && text.at(i + 1) == c) {
            literal(QString(c));
            i += 2;
            continue;
        }
        if (c == QLatin1Char('{')) {
            // A field needs a closing brace with at least one character before it and no other
            // opening brace in between. In "{a{b}", the first brace stays literal and "{b}" is the
            // field.
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            const qsizetype nested = text.indexOf(QLatin1Char('{'), i + 1);
            if (close > i + 1 && (nested < 0 || nested > close)) {
                const QString inner = text.mid(i + 1, close - i - 1);
                // The text before the first colon, trimmed, is the name; the rest, untrimmed, is
                // the format. So "{ a :TT}" has the name "a" and the format "TT".
                const qsizetype colon = inner.indexOf(QLatin1Char(':'));
                const QString name = (colon < 0 ? inner : inner.left(colon)).trimmed();
                // A blank name such as "{ }" or "{:TT}" is not a field; the brace falls through
                // and the text stays literal.
                if (!name.isEmpty()) {
                    reference(FieldReference { name, colon < 0 ? QString() : inner.mid(colon + 1) });
                    i = close + 1;
                    continue;
                }
            }
        }
        // Any unmatched brace or other character passes through as itself.
        literal(QString(c));
        ++i;
    }
}

// Replaces runs of `letter` in `format` by what `runValue` gives for the
// run's length; other characters stay.
template <class RunValue> QString replaceRuns(const QString& format, const QList<QChar>& letters, RunValue&& runValue)
{
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (!letters.contains(c)) {
            out += c;
            ++i;
            continue;
        }
        // Measures a run of one letter; different letters form separate runs, so "TTMM" gives a T
        // run of 2 and an M run of 2.
        qsizetype end = i;
        while (end < format.size() && format.at(end) == c)
            ++end;
        out += runValue(c, end - i);
        i = end;
    }
    return out;
}

QString padded(qint64 value, qsizetype width)
{
    // Zero-pads to at least `width` and never cuts: padded(123, 2) gives "123".
    return QStringLiteral("%1").arg(value, static_cast<int>(width), 10, QLatin1Char('0'));
}

QString yearText(int year, qsizetype run)
{
    // Two J give the last two digits (2007 gives "07"), four give the full year, and any other run
    // length stays as literal J letters.
    if (run == 2)
        return padded(year % 100, 2);
    if (run == 4)
        return padded(year, 4);
    return QString(QLatin1Char('J')).repeated(run);
}

} // namespace

QStringList field::knownNames()
{
    return { date, time, initials, number, file, page, pageCount };
}

QList<FieldReference> fieldsIn(const QString& text)
{
    QList<FieldReference> fields;
    // The literal callback discards the text, so only fields are collected, in order and with
    // repeats.
    scan(
        text, [](const QString&) {}, [&](const FieldReference& reference) { fields.append(reference); });
    return fields;
}

QString formatStampDate(const QDate& date, const QString& format)
{
    return replaceRuns(format, { QLatin1Char('T'), QLatin1Char('M'), QLatin1Char('J') }, [&](QChar c, qsizetype run) {
        if (c == QLatin1Char('J'))
            return yearText(date.year(), run);
        // T is the day and M the month. One letter gives the value unpadded and two pad it to two
        // digits, so "T.MM" on 5 March gives "5.03". Runs of three or more stay as letters.
        const int value = c == QLatin1Char('T') ? date.day() : date.month();
        if (run == 1)
            return QString::number(value);
        if (run == 2)
            return padded(value, 2);
        return QString(c).repeated(run);
    });
}

QString formatStampTime(const QTime& time, const QString& format)
{
    return replaceRuns(format, { QLatin1Char('H'), QLatin1Char('M'), QLatin1Char('S') }, [&](QChar c, qsizetype run) {
        // In time formats, M means minutes. Only H may stand alone unpadded, so "H:MM" at 9:05
        // gives "9:05", while "H:M" gives "9:M".
        const int value = c == QLatin1Char('H') ? time.hour() : (c == QLatin1Char('M') ? time.minute() : time.second());
        if (run == 1 && c == QLatin1Char('H'))
            return QString::number(value);
        if (run == 2)
            return padded(value, 2);
        return QString(c).repeated(run);
    });
}

QString formatRunningNumber(const std::optional<RunningNumber>& number, int year, const QString& format)
{
    const QString pattern = format.isEmpty() ? field::defaultNumberFormat : format;
    // A number keeps the year it was taken in. Without a number, as in a preview, the caller's
    // year is shown and each # stays literal. "JJJJ-###" gives "2007-###" without a number and
    // "2007-007" for number 7; a wider sequence is not cut.
    const int shownYear = number ? number->year : year;
    return replaceRuns(pattern, { QLatin1Char('J'), QLatin1Char('#') }, [&](QChar c, qsizetype run) {
        if (c == QLatin1Char('J'))
            return yearText(shownYear, run);
        return number ? padded(number->sequence, run) : QString(c).repeated(run);
    });
}

QString expandFields(const QString& text, const FieldValues& values)
{
    QString out;
    // Literal text is appended as scanned; each field is replaced at its place.
    scan(
        text, [&](const QString& literal) { out += literal; },
        [&](const FieldReference& reference) {
            const QString& name = reference.name;
            const QString& format = reference.format;
            // Date and time fall back to their default formats when none is given, while the
            // number applies its own default in formatRunningNumber(). A page or page count of
            // zero or below shows as "?". Names that are not known fields are looked up in
            // values.free.
            if (name == field::date)
                out += formatStampDate(values.now.date(), format.isEmpty() ? field::defaultDateFormat : format);
            else if (name == field::time)
                out += formatStampTime(values.now.time(), format.isEmpty() ? field::defaultTimeFormat : format);
            else if (name == field::initials)
                out += values.initials;
            else if (name == field::number)
                out += formatRunningNumber(values.number, values.now.date().year(), format);
            else if (name == field::file)
                out += values.fileName;
            else if (name == field::page)
                out += values.page > 0 ? QString::number(values.page) : QStringLiteral("?");
            else if (name == field::pageCount)
                out += values.pageCount > 0 ? QString::number(values.pageCount) : QStringLiteral("?");
            else
                out += values.free.value(name);
        });
    return out;
}

QStringList expandFields(const QStringList& lines, const FieldValues& values)
{
    QStringList out;
    // Each line is expanded on its own, so a field cannot span lines.
    for (const QString& line : lines)
        out << expandFields(line, values);
    return out;
}

FieldUse fieldUse(const QStringList& lines)
{
    FieldUse use;
    // The file field is neither flagged nor listed as free. Free names are listed once each, in
    // the order first seen across all lines.
    for (const QString& line : lines) {
        for (const FieldReference& reference : fieldsIn(line)) {
            const QString& name = reference.name;
            if (name == field::number)
                use.number = true;
            else if (name == field::date || name == field::time)
                use.dateOrTime = true;
            else if (name == field::initials)
                use.initials = true;
            else if (name == field::page || name == field::pageCount)
                use.pages = true;
            else if (name != field::file && !use.free.contains(name))
                use.free.append(name);
        }
    }
    return use;
}

} // namespace markwell
