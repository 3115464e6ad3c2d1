// SPDX-License-Identifier: GPL-3.0-or-later
// The library folder: places, folders, the metadata file and image files.
#include "library/LibraryFolder.h"

#include "platform/IoError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace markwell {

LibraryFolder::LibraryFolder(QString root)
    : m_root(std::move(root))
{
}

// Computed on each call from m_root or the per-user data location. No folder is created here.
QString LibraryFolder::libraryRoot() const
{
    if (!m_root.isEmpty())
        return m_root;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Markwell");
}

QString LibraryFolder::stampsDirectory() const
{
    return libraryRoot() + QStringLiteral("/Stamps");
}

QString LibraryFolder::metadataPath() const
{
    return libraryRoot() + QLatin1Char('/') + metadataFileName;
}

// Rejects empty, ".", "..", either path separator and NUL: "seal.png" passes, while "../seal.png"
// and "sub\\seal.png" do not.
bool LibraryFolder::isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

std::optional<QString> LibraryFolder::filePath(const StampPreset& preset) const
{
    if (!isBareFileName(preset.fileName()))
        return std::nullopt;
    return stampsDirectory() + QLatin1Char('/') + preset.fileName();
}

// The library folder is made before the stamp folder inside it. mkpath also succeeds when a folder
// already exists.
Result<void> LibraryFolder::ensureDirectories() const
{
    for (const QString& folder : { libraryRoot(), stampsDirectory() }) {
        if (!QDir().mkpath(folder)) {
            return Error(ErrorKind::folderNotCreated, QDir::toNativeSeparators(folder));
        }
    }
    return {};
}

// Names the copy by the UTC time. If that name is taken, suffixes -2 up to -99 are tried. A failed
// copy is ignored, and the rejected file itself stays in place.
void LibraryFolder::keepRejectedMetadata(const QDateTime& now) const
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = libraryRoot() + QStringLiteral("/stamp-library.rejected-") + stamp;
    QString target = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target) && n < 100; ++n)
        target = base + QStringLiteral("-%1.json").arg(n);
    QFile::copy(metadataPath(), target);
}

// A missing file is an empty library, not a failure. Only readable bytes that decodeStampPresets
// rejects are copied aside.
std::optional<QList<StampPreset>> LibraryFolder::readMetadata(const QDateTime& now) const
{
    if (!ensureDirectories())
        return std::nullopt;
    if (!QFileInfo::exists(metadataPath()))
        return QList<StampPreset> {};
    QFile file(metadataPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    Result<QList<StampPreset>> decoded = decodeStampPresets(bytes);
    if (!decoded) {
        keepRejectedMetadata(now);
        return std::nullopt;
    }
    QList<StampPreset> kept;
    QSet<QUuid> seen;
    const QString stamps = stampsDirectory() + QLatin1Char('/');
    // An id enters seen only once its entry is kept. So when an earlier entry of a repeated id
    // lacks its image, a later one that has its image is kept.
    for (StampPreset& preset : std::move(decoded).value()) {
        if (!isBareFileName(preset.fileName()) || seen.contains(preset.id()))
            continue;
        // isFile follows links, so a directory or a dangling link of that name counts as no image.
        if (!QFileInfo(stamps + preset.fileName()).isFile())
            continue;
        seen.insert(preset.id());
        kept.append(std::move(preset));
    }
    return kept;
}

Result<void> LibraryFolder::writeMetadata(const QList<StampPreset>& presets) const
{
    if (Result<void> folders = ensureDirectories(); !folders)
        return folders;
    return writeFileAtomically(metadataPath(), encodeStampPresets(presets));
}

// The name is checked before any path is formed, so bytes are written only directly inside the
// stamp folder.
Result<void> LibraryFolder::writeImage(
    const QString& fileName, const QByteArray& bytes, WriteDurability durability) const
{
    if (!isBareFileName(fileName))
        return Error(ErrorKind::invalidFileName, fileName);
    return writeFileAtomically(stampsDirectory() + QLatin1Char('/') + fileName, bytes, durability);
}

Result<void> LibraryFolder::removeImage(const StampPreset& preset) const
{
    const std::optional<QString> path = filePath(preset);
    if (!path)
        return {};
    const QFileInfo info(*path);
    // exists() follows links, so a dangling link reads as absent. isSymLink stops it from being
    // skipped, and the link itself is deleted.
    if (!info.exists() && !info.isSymLink())
        return {};
    QFile file(*path);
    if (!file.remove())
        return ioError(file);
    return {};
}

QString LibraryFolder::removedDirectory() const
{
    return libraryRoot() + QStringLiteral("/.removed");
}

// A link to a directory is renamed like a file, since isSymLink keeps it out of the directory
// branch. A real directory goes to removeImage, and that call's failure is returned.
Result<bool> LibraryFolder::moveImageAside(const StampPreset& preset, const QString& target) const
{
    const std::optional<QString> path = filePath(preset);
    if (!path)
        return false;
    const QFileInfo info(*path);
    if (!info.exists() && !info.isSymLink())
        return false;
    // Only files are entries' images; deleting anything else fails with the system's reason.
    if (info.isDir() && !info.isSymLink()) {
        if (Result<void> removed = removeImage(preset); !removed)
            return removed.error();
        return false;
    }
    QFile file(*path);
    // QFile::rename does not overwrite, so an existing target makes this fail with the file's
    // error.
    if (!file.rename(target))
        return ioError(file);
    return true;
}

// The folders are made again in case the stamp folder was deleted while the image was aside.
Result<void> LibraryFolder::moveImageBack(const QString& from, const StampPreset& preset) const
{
    const std::optional<QString> path = filePath(preset);
    if (!path)
        return Error(ErrorKind::invalidFileName, preset.fileName());
    if (Result<void> folders = ensureDirectories(); !folders)
        return folders;
    QFile file(from);
    if (!file.rename(*path))
        return ioError(file);
    return {};
}

} // namespace markwell
