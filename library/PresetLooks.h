// SPDX-License-Identifier: GPL-3.0-or-later
// The look a library entry gives the stamps placed from it, when the user
// chose one: "stamp-looks.json" beside the library file. The library file
// keeps its format, so an older version reads the library as before.
#pragma once

#include "platform/Error.h"
#include "platform/StampLook.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace markwell {

class StampLibrary;

namespace presetlooks {
inline const QString fileName = QStringLiteral("stamp-looks.json");
} // namespace presetlooks

// "50 %, Multiplizieren, 45°" for the user.
QString lookDescription(const StampLook& look);

// A JSON list of {"presetID", "opacity", "blend", "rotation"} objects, in
// the order of the ids. Decoding brings values into range and skips entries
// that are not usable (no id, unknown blend); only a file that is no JSON
// list fails (libraryFileDamaged).
QByteArray encodePresetLooks(const QHash<QUuid, StampLook>& looks);
Result<QHash<QUuid, StampLook>> decodePresetLooks(const QByteArray& bytes);

// The looks of `library`'s entries. An entry that leaves the library takes
// its look along: it is not reported while the entry is gone and comes back
// with it (an undone removal); the file forgets it at the first change after
// a start without that entry.
class PresetLooks {
public:
    explicit PresetLooks(const StampLibrary& library);

    // The look stamps of `presetID` are placed with; empty when the entry
    // has none (the look of every new stamp) or is not in the library.
    std::optional<StampLook> look(const QUuid& presetID) const;

    // Stores `look` (brought into range) for the entry, or forgets the
    // entry's look. The file is read again first, so looks stored by
    // another window meanwhile stay; a damaged file is replaced. Fails
    // without a change when the file cannot be written.
    Result<void> setLook(const QUuid& presetID, const StampLook& look);
    Result<void> resetLook(const QUuid& presetID);

    // The problem reading the file had at the start, if any.
    const std::optional<Error>& loadError() const { return m_loadError; }

private:
    QString filePath() const;
    QHash<QUuid, StampLook> readFile();
    Result<void> store(const QUuid& presetID, const std::optional<StampLook>& look);

    const StampLibrary& m_library;
    QHash<QUuid, StampLook> m_looks;
    QSet<QUuid> m_known; // entries this process saw in the library
    std::optional<Error> m_loadError;
};

} // namespace markwell
