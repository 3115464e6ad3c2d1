// SPDX-License-Identifier: GPL-3.0-or-later
// The looks of library entries, kept beside the library file.
#include "library/PresetLooks.h"

#include "library/StampLibrary.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace markwell {

// Normalizes first, so the text shows the values that would be stored: opacity 0.5 with Multiply
// and rotation 45 gives "50 %, Multiplizieren, 45°". The rotation uses German number formatting
// with up to six significant digits, so 12.5 shows as "12,5".
QString lookDescription(const StampLook& look)
{
    const StampLook shown = normalizedLook(look);
    return QStringLiteral("%1 %, %2, %3°")
        .arg(std::lround(shown.opacity * 100))
        .arg(shown.blend == StampBlend::Multiply ? QStringLiteral("Multiplizieren") : QStringLiteral("Normal"))
        .arg(QLocale(QLocale::German).toString(shown.rotation, 'g', 6));
}

QByteArray encodePresetLooks(const QHash<QUuid, StampLook>& looks)
{
    QList<QUuid> ids = looks.keys();
    // Sorting by the string form makes equal looks always give the same file bytes, whatever the
    // order of the hash.
    std::sort(ids.begin(), ids.end(), [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
    QJsonArray array;
    for (const QUuid& id : std::as_const(ids)) {
        const StampLook look = normalizedLook(looks.value(id));
        // Ids are written upper case without braces; QUuid::fromString in decoding reads this
        // form.
        array.append(QJsonObject {
            { QStringLiteral("blend"), blendName(look.blend) },
            { QStringLiteral("opacity"), look.opacity },
            { QStringLiteral("presetID"), id.toString(QUuid::WithoutBraces).toUpper() },
            { QStringLiteral("rotation"), look.rotation },
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

Result<QHash<QUuid, StampLook>> decodePresetLooks(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Only a syntax error or a top level that is not an array fails, with a message that names the
    // file.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return Error(ErrorKind::libraryFileDamaged,
            QStringLiteral("%1: %2").arg(presetlooks::fileName,
                parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                             : QStringLiteral("keine Liste")));
    QHash<QUuid, StampLook> looks;
    for (const QJsonValue& value : document.array()) {
        // An element that is not an object becomes an empty object; its id is null, so it is
        // skipped.
        const QJsonObject object = value.toObject();
        const QUuid id = QUuid::fromString(object.value(QStringLiteral("presetID")).toString());
        const std::optional<StampBlend> blend = blendFromName(object.value(QStringLiteral("blend")).toString());
        if (id.isNull() || !blend)
            continue;
        StampLook look;
        // A missing or non-numeric value falls back to opacity 1 or rotation 0, and
        // normalizedLook() brings it into range. For a repeated id, the later entry replaces the
        // earlier one.
        look.opacity = object.value(QStringLiteral("opacity")).toDouble(1.0);
        look.blend = *blend;
        look.rotation = object.value(QStringLiteral("rotation")).toDouble(0.0);
        looks.insert(id, normalizedLook(look));
    }
    return looks;
}

PresetLooks::PresetLooks(const StampLibrary& library)
    : m_library(library)
{
    // A read problem does not stop construction: the looks start empty and the problem stays in
    // m_loadError.
    m_looks = readFile();
}

QString PresetLooks::filePath() const
{
    return QDir(m_library.libraryRoot()).filePath(presetlooks::fileName);
}

QHash<QUuid, StampLook> PresetLooks::readFile()
{
    // Each read adds the library's current entries to m_known, and the set only grows. An entry
    // seen once thus keeps its look through a removal and its undo.
    for (const StampPreset& preset : m_library.presets())
        m_known.insert(preset.id());
    QFile file(filePath());
    // A missing file is a normal state and clears any earlier error.
    if (!file.exists()) {
        m_loadError.reset();
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = Error(ErrorKind::fileSystem, file.errorString());
        return {};
    }
    Result<QHash<QUuid, StampLook>> decoded = decodePresetLooks(file.readAll());
    if (!decoded) {
        m_loadError = decoded.error();
        return {};
    }
    m_loadError.reset();
    return std::move(decoded).value();
}

std::optional<StampLook> PresetLooks::look(const QUuid& presetID) const
{
    const auto found = m_looks.constFind(presetID);
    // The look of an entry that left the library stays in m_looks but is not reported, so it shows
    // again when the entry returns.
    if (found == m_looks.constEnd() || !m_library.preset(presetID))
        return std::nullopt;
    return *found;
}

Result<void> PresetLooks::setLook(const QUuid& presetID, const StampLook& look)
{
    return store(presetID, normalizedLook(look));
}

Result<void> PresetLooks::resetLook(const QUuid& presetID)
{
    return store(presetID, std::nullopt);
}

Result<void> PresetLooks::store(const QUuid& presetID, const std::optional<StampLook>& look)
{
    // The file is read again so looks written by another process are kept. After a read or parse
    // failure, readFile() returns nothing, so the file is rewritten with only what is stored now.
    QHash<QUuid, StampLook> looks = readFile();
    // Looks of entries gone before this process saw them are gone for good.
    for (auto it = looks.begin(); it != looks.end();)
        it = m_known.contains(it.key()) ? std::next(it) : looks.erase(it);
    if (look)
        looks.insert(presetID, *look);
    else
        looks.remove(presetID);
    // Nothing stored and no file: nothing to write.
    if (looks.isEmpty() && !QFile::exists(filePath())) {
        m_looks.clear();
        return {};
    }
    // When the write fails, m_looks keeps its old state, so look() goes on answering from the last
    // stored file.
    if (Result<void> written = writeFileAtomically(filePath(), encodePresetLooks(looks)); !written)
        return written;
    m_looks = std::move(looks);
    return {};
}

} // namespace markwell
