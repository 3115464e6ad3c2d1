// SPDX-License-Identifier: GPL-3.0-or-later
// StampPreset record, its JSON members and the byte-exact metadata file codec.
#include "library/StampPreset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace markwell {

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

bool operator==(const StampPreset& a, const StampPreset& b)
{
    return a.m_id == b.m_id && a.m_displayName == b.m_displayName && a.m_fileName == b.m_fileName
        && a.m_createdAt == b.m_createdAt && a.m_lastUsedAt == b.m_lastUsedAt && a.m_builtinKey == b.m_builtinKey;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuidText(const QString& text)
{
    // QUuid alone would also take braces; only the bare 36-character form is valid here.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QString dateTimeText(const QDateTime& at)
{
    const QDateTime utc = at.toUTC();
    const QDateTime whole = utc.addMSecs(-utc.time().msec());
    return whole.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseDateTimeText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (m.hasCaptured(7))
        msec = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (!m.hasCaptured(8)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime at(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!at.isValid())
        return std::nullopt;
    return at.toUTC();
}

QJsonObject StampPreset::toJson() const
{
    QJsonObject object;
    if (m_builtinKey)
        object.insert(QStringLiteral("builtinKey"), *m_builtinKey);
    object.insert(QStringLiteral("createdAt"), dateTimeText(m_createdAt));
    object.insert(QStringLiteral("displayName"), m_displayName);
    object.insert(QStringLiteral("fileName"), m_fileName);
    object.insert(QStringLiteral("id"), uuidText(m_id));
    if (m_lastUsedAt)
        object.insert(QStringLiteral("lastUsedAt"), dateTimeText(*m_lastUsedAt));
    return object;
}

std::optional<StampPreset> StampPreset::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue displayName = object.value(QLatin1String("displayName"));
    const QJsonValue fileName = object.value(QLatin1String("fileName"));
    const QJsonValue createdAt = object.value(QLatin1String("createdAt"));
    const QJsonValue lastUsedAt = object.value(QLatin1String("lastUsedAt"));
    const QJsonValue builtinKey = object.value(QLatin1String("builtinKey"));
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
        parsedBuiltinKey = builtinKey.toString();
    }
    return StampPreset(
        displayName.toString(), fileName.toString(), parsedId, parsedCreatedAt, parsedLastUsedAt, parsedBuiltinKey);
}

namespace {

void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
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
    if (presets.isEmpty())
        return QByteArrayLiteral("[\n\n]");

    QByteArray out = "[\n";
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // QJsonObject iterates its keys in ascending order, which is the order the file wants.
        const QJsonObject object = presets[i].toJson();
        out += "  {\n";
        qsizetype member = 0;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it, ++member) {
            out += "    ";
            appendJsonString(out, it.key());
            out += " : ";
            appendJsonString(out, it.value().toString());
            out += member + 1 < object.size() ? ",\n" : "\n";
        }
        out += i + 1 < presets.size() ? "  },\n" : "  }\n";
    }
    out += "]";
    return out;
}

Result<QList<StampPreset>> decodeStampPresets(const QByteArray& bytes)
{
    const auto rejected = [](const QString& why) {
        return Error { QStringLiteral("Markwell"), 40,
            QStringLiteral("Die Stempelbibliothek ist beschädigt: %1").arg(why) };
    };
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
        if (!preset)
            return rejected(QStringLiteral("Eintrag %1 ist ungültig").arg(i + 1));
        presets.append(std::move(*preset));
    }
    return presets;
}

} // namespace markwell
