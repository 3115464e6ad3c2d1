// SPDX-License-Identifier: GPL-3.0-or-later
// One stamp library entry and the codec of the library's metadata file.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace markwell {

class StampPreset {
public:
    // A missing id draws a fresh random one; a missing createdAt is "now".
    // Nothing is checked or normalised here.
    explicit StampPreset(QString displayName, QString fileName, std::optional<QUuid> id = std::nullopt,
        std::optional<QDateTime> createdAt = std::nullopt, std::optional<QDateTime> lastUsedAt = std::nullopt,
        std::optional<QString> builtinKey = std::nullopt);

    const QUuid& id() const { return m_id; }
    const QString& displayName() const { return m_displayName; }
    const QString& fileName() const { return m_fileName; }
    const QDateTime& createdAt() const { return m_createdAt; }
    const std::optional<QDateTime>& lastUsedAt() const { return m_lastUsedAt; }
    const std::optional<QString>& builtinKey() const { return m_builtinKey; }

    void setDisplayName(const QString& name) { m_displayName = name; }
    void setFileName(const QString& name) { m_fileName = name; }
    void setCreatedAt(const QDateTime& at) { m_createdAt = at; }
    void setLastUsedAt(const std::optional<QDateTime>& at) { m_lastUsedAt = at; }
    void setBuiltinKey(const std::optional<QString>& key) { m_builtinKey = key; }

    bool isBuiltin() const { return m_builtinKey.has_value(); }
    // lastUsedAt when present, else createdAt: the key the library sorts by.
    const QDateTime& activityDate() const { return m_lastUsedAt ? *m_lastUsedAt : m_createdAt; }

    // Compares instants, not time zones; texts exactly.
    friend bool operator==(const StampPreset& a, const StampPreset& b);

    // Empty when a required member is missing or any member has the wrong kind.
    static std::optional<StampPreset> fromJson(const QJsonObject& object);

private:
    QUuid m_id;
    QString m_displayName;
    QString m_fileName;
    QDateTime m_createdAt;
    std::optional<QDateTime> m_lastUsedAt;
    std::optional<QString> m_builtinKey;
};

// Text forms used in the metadata file and the preferences.
QString uuidText(const QUuid& id); // 36 characters, upper case, no braces
std::optional<QUuid> parseUuidText(const QString& text); // exactly 8-4-4-4-12 hex digits, any case
// Instants outside the UTC years 1 to 9999, which this form cannot hold,
// are written as, and read as, the nearest end of that range: an offset
// can carry a valid text such as 0001-01-01T00:30:00+01:00 across it.
QString dateTimeText(const QDateTime& at); // yyyy-MM-ddTHH:mm:ssZ, UTC, cut to the second
std::optional<QDateTime> parseDateTimeText(const QString& text); // RFC 3339: fraction and offsets allowed

// The whole list as the bytes of "stamp-library.json": pretty-printed, keys
// sorted, two spaces per level, " : " between key and value, UTF-8 as is, no
// trailing newline. An empty list is "[\n\n]", as earlier files of this
// format have it.
QByteArray encodeStampPresets(const QList<StampPreset>& presets);

// All or nothing: any rule broken anywhere rejects the whole file.
Result<QList<StampPreset>> decodeStampPresets(const QByteArray& bytes);

} // namespace markwell
