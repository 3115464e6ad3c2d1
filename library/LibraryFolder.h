// SPDX-License-Identifier: GPL-3.0-or-later
// The library folder on disk: its places, its two folders, the metadata
// file (read, written, kept aside when rejected) and the stamp images' files.
#pragma once

#include "library/StampPreset.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace markwell {

class LibraryFolder {
public:
    static inline const QString metadataFileName = QStringLiteral("stamp-library.json");

    // `root` empty: the per-user data folder + "/Markwell", else the temporary folder + "/Markwell".
    explicit LibraryFolder(QString root = {});

    // Places, computed on every call.
    QString libraryRoot() const;
    QString stampsDirectory() const;
    QString metadataPath() const;
    // Empty when the entry's fileName is not a bare file name, so no path
    // outside the stamp folder is ever formed.
    std::optional<QString> filePath(const StampPreset& preset) const;

    // True for a plain name of a file directly inside a folder.
    static bool isBareFileName(const QString& name);

    // Creates the library folder and the stamp folder with any missing parents.
    Result<void> ensureDirectories() const;

    // The entries of the metadata file whose image exists; an empty list when
    // there is no file. Empty (failure) when the folders cannot be made, the
    // file cannot be read or is rejected; a rejected file is first copied to
    // "stamp-library.rejected-<now>.json" beside it, so the next write cannot
    // cost the imported entries for good. Entries whose fileName is not a
    // bare name, and repeats of an id (hand edits), are dropped like entries
    // without an image; the first of a repeated id wins.
    std::optional<QList<StampPreset>> readMetadata(const QDateTime& now) const;

    // The whole list as the metadata file, replaced atomically; makes the folders first.
    Result<void> writeMetadata(const QList<StampPreset>& presets) const;

    // Writes an image file into the stamp folder, replacing one of that name atomically.
    Result<void> writeImage(
        const QString& fileName, const QByteArray& bytes, WriteDurability durability = WriteDurability::Synced) const;

    // Deletes the entry's image; a missing image is no failure.
    Result<void> removeImage(const StampPreset& preset) const;

    // "<library>/.removed": images of removed entries wait there while the
    // removal can still be undone.
    QString removedDirectory() const;
    // Moves the entry's image to `target` (same file system, so it is one
    // rename). False when there was no image to move, which is no failure.
    Result<bool> moveImageAside(const StampPreset& preset, const QString& target) const;
    // Moves `from` back as the entry's image; fails when a file is in the way.
    Result<void> moveImageBack(const QString& from, const StampPreset& preset) const;

private:
    void keepRejectedMetadata(const QDateTime& now) const;

    QString m_root;
};

} // namespace markwell
