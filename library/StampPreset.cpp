// SPDX-License-Identifier: GPL-3.0-or-later
// StampPreset record, its JSON members and the byte-exact metadata file codec.
#include "library/StampPreset.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace markwell {

// An absent id becomes a fresh random one, and an absent creation time becomes the current UTC
// time. The last-used time and the builtin key stay optional.
StampPreset::StampPreset(QString displayName, QString fileName, std::optional<QUuid> id,
    std::optional<QDateTime> createdAt, std::optional<QDateTime> lastUsedAt, std::optional<QString> builtinKey)
    : m_id(id ? *id : QUuid::createUuid())
    , m_displayName(std::move(displayName))
    , m_fileName(std::move(fileName))
    , m_createdAt(createdAt ? *createdAt : QDateTime::currentDateTimeUtc())
    , m_lastUsedAt(std::move(lastUsedAt))
    , m_builtinKey(std::move(builtinKey))
{
}

// Compares all six fields, so a change to any of them, including only a name, counts as a
// difference when a list is compared with its earlier copy.
bool operator==(const StampPreset& a, const StampPreset& b)
{
    return a.m_id == b.m_id && a.m_displayName == b.m_displayName && a.m_fileName == b.m_fileName
        && a.m_createdAt == b.m_createdAt && a.m_lastUsedAt == b.m_lastUsedAt && a.m_builtinKey == b.m_builtinKey;
}

QString uuidText(const QUuid& id)
{
    // Gives the bare, upper-case form that serves as the id in the metadata and as the stem of
    // each image file name.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuidText(const QString& text)
{
    // QUuid alone would also take braces; only the bare 36-character form is valid here.
    if (text.size() != 36)
        return std::nullopt;
    // The four dashes must sit at 8, 13, 18 and 23, with hex digits of either case everywhere
    // else. A braced text of 38 characters has already failed the length test.
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

namespace {

// The instants the file's date-time form can hold: four-digit UTC years.
// An offset can carry a time written with year 0001 or 9999 beyond them.
const QDateTime& firstWritable()
{
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return first;
}

const QDateTime& lastWritable()
{
    // The upper bound includes 999 milliseconds, so no instant inside year 9999 is moved.
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    return last;
}

// JSON text may hold a lone surrogate (\ud800), which UTF-8 cannot: it
// becomes U+FFFD on reading and on writing alike, so a name reads back as
// it was written.
QString wellFormed(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QDateTime writableInstant(const QDateTime& at)
{
    // Converted to UTC first and then clamped. An offset time written as the first minutes of year
    // 0001 lies before the first writable instant in UTC and is moved up to it.
    const QDateTime utc = at.toUTC();
    if (utc < firstWritable())
        return firstWritable();
    if (utc > lastWritable())
        return lastWritable();
    return utc;
}

} // namespace

QString dateTimeText(const QDateTime& at)
{
    // Hand-formatted: QDateTime::toString is a large share of writing a big library.
    const QDateTime utc = writableInstant(at);
    const QDate date = utc.date();
    const QTime time = utc.time();
    // The written form is always YYYY-MM-DDTHH:MM:SSZ, twenty characters, because clamping keeps
    // the year within four digits. Milliseconds are not written.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(),
        time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text);
}

namespace {

// Reads `count` decimal digits at `pos`; -1 when any is not a digit.
int digits(QStringView text, qsizetype pos, qsizetype count)
{
    // Text that is too short fails the same way as a non-digit, so callers can test every field
    // for -1.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

// yyyy-MM-ddTHH:mm:ss, an optional fraction, then Z or ±HH:MM (RFC 3339).
std::optional<QDateTime> parseDateTimeText(const QString& text)
{
    const QStringView view(text);
    // The bounds check in at() lets a short text fail one of these tests instead of reading past
    // its end.
    const auto at = [&](qsizetype i, char16_t c) { return i < view.size() && view.at(i).unicode() == c; };
    const int year = digits(view, 0, 4), month = digits(view, 5, 2), day = digits(view, 8, 2);
    const int hour = digits(view, 11, 2), minute = digits(view, 14, 2), second = digits(view, 17, 2);
    // Only the shape is checked here. Ranges such as month 13 or hour 24 are left for QDate and
    // QTime below.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !at(4, u'-') || !at(7, u'-')
        || !(at(10, u'T') || at(10, u't')) || !at(13, u':') || !at(16, u':'))
        return std::nullopt;

    qsizetype pos = 19;
    int msec = 0;
    if (at(pos, u'.')) {
        const qsizetype first = ++pos;
        // Only ASCII digits end the fraction, because isDigit() alone would also accept other
        // scripts' digits.
        while (pos < view.size() && view.at(pos).isDigit() && view.at(pos).unicode() < 128)
            ++pos;
        if (pos == first)
            return std::nullopt;
        // Any number of fraction digits is accepted, and the first three give milliseconds with
        // zeros padded: ".5" gives 500 and ".123456" gives 123.
        for (qsizetype i = first; i < first + 3; ++i)
            msec = msec * 10 + (i < pos ? view.at(i).unicode() - u'0' : 0);
    }

    int offsetSeconds = 0;
    if (at(pos, u'Z') || at(pos, u'z')) {
        ++pos;
    } else if (at(pos, u'+') || at(pos, u'-')) {
        const int sign = at(pos, u'-') ? -1 : 1;
        const int hours = digits(view, pos + 1, 2), minutes = digits(view, pos + 4, 2);
        if (hours < 0 || minutes < 0 || !at(pos + 3, u':') || hours > 23 || minutes > 59)
            return std::nullopt;
        // "+02:00" gives 7200 seconds and "-05:30" gives -19800. Offsets above 23:59 were rejected
        // above.
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Any characters after the zone, such as a trailing space, reject the text.
    if (pos != view.size())
        return std::nullopt;

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // Impossible values such as day 31 in a 30-day month, hour 24 or second 60 fail here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    // Read as it will be written, so what is written always reads back.
    return writableInstant(result);
}

std::optional<StampPreset> StampPreset::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue displayName = object.value(QLatin1String("displayName"));
    const QJsonValue fileName = object.value(QLatin1String("fileName"));
    const QJsonValue createdAt = object.value(QLatin1String("createdAt"));
    const QJsonValue lastUsedAt = object.value(QLatin1String("lastUsedAt"));
    const QJsonValue builtinKey = object.value(QLatin1String("builtinKey"));
    // A missing or wrong-typed required member rejects the whole entry. Members other than these
    // six are never read.
    if (!id.isString() || !displayName.isString() || !fileName.isString() || !createdAt.isString())
        return std::nullopt;

    const std::optional<QUuid> parsedId = parseUuidText(id.toString());
    const std::optional<QDateTime> parsedCreatedAt = parseDateTimeText(createdAt.toString());
    if (!parsedId || !parsedCreatedAt)
        return std::nullopt;

    // Missing and null both mean absent; anything else must have the right kind.
    std::optional<QDateTime> parsedLastUsedAt;
    if (!lastUsedAt.isUndefined() && !lastUsedAt.isNull()) {
        if (!lastUsedAt.isString())
            return std::nullopt;
        parsedLastUsedAt = parseDateTimeText(lastUsedAt.toString());
        if (!parsedLastUsedAt)
            return std::nullopt;
    }
    std::optional<QString> parsedBuiltinKey;
    if (!builtinKey.isUndefined() && !builtinKey.isNull()) {
        if (!builtinKey.isString())
            return std::nullopt;
        parsedBuiltinKey = wellFormed(builtinKey.toString());
    }
    return StampPreset(wellFormed(displayName.toString()), wellFormed(fileName.toString()), parsedId, parsedCreatedAt,
        parsedLastUsedAt, parsedBuiltinKey);
}

namespace {

// Escapes byte by byte over the UTF-8 form. The cast to unsigned char keeps the multibyte bytes,
// which may be negative as char, out of the control-character branch.
void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char c : wellFormed(text).toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00")
                    + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c; // UTF-8 bytes of non-ASCII text stay as they are
        }
    }
    out += '"';
}

} // namespace

QByteArray encodeStampPresets(const QList<StampPreset>& presets)
{
    // An empty list is written in a fixed form of its own instead of an empty pair of brackets.
    if (presets.isEmpty())
        return QByteArrayLiteral("[\n\n]");

    // Members written directly in ascending key order.
    QByteArray out = "[\n";
    // 260 bytes per entry is only a size estimate to limit reallocations; a longer entry simply
    // grows the array.
    out.reserve(presets.size() * 260);
    const auto member = [&out](const char* key, const QString& value, bool last) {
        out += "    \"";
        out += key;
        out += "\" : ";
        appendJsonString(out, value);
        out += last ? "\n" : ",\n";
    };
    for (qsizetype i = 0; i < presets.size(); ++i) {
        const StampPreset& preset = presets[i];
        out += "  {\n";
        if (preset.builtinKey())
            member("builtinKey", *preset.builtinKey(), false);
        member("createdAt", dateTimeText(preset.createdAt()), false);
        member("displayName", preset.displayName(), false);
        member("fileName", preset.fileName(), false);
        // "id" takes the trailing comma only when "lastUsedAt" follows it. Otherwise it closes the
        // object, so an object never ends with a comma.
        member("id", uuidText(preset.id()), !preset.lastUsedAt());
        if (preset.lastUsedAt())
            member("lastUsedAt", dateTimeText(*preset.lastUsedAt()), true);
        // The layout depends only on the entries, so the same list always gives the same bytes.
        out += i + 1 < presets.size() ? "  },\n" : "  }\n";
    }
    out += "]";
    return out;
}

Result<QList<StampPreset>> decodeStampPresets(const QByteArray& bytes)
{
    // Every failure is reported as a damaged library file, with the reason text attached.
    const auto rejected = [](const QString& why) { return Error(ErrorKind::libraryFileDamaged, why); };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return rejected(parseError.errorString());
    if (!document.isArray())
        return rejected(QStringLiteral("keine Liste"));

    QList<StampPreset> presets;
    const QJsonArray array = document.array();
    presets.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        std::optional<StampPreset> preset;
        if (value.isObject())
            preset = StampPreset::fromJson(value.toObject());
        // A non-object element also fails here, and one bad element rejects the whole file. The
        // position shown starts at 1: the third element gives "Eintrag 3 ist ungültig".
        if (!preset)
            return rejected(QStringLiteral("Eintrag %1 ist ungültig").arg(i + 1));
        presets.append(std::move(*preset));
    }
    return presets;
}

} // namespace markwell
