// SPDX-License-Identifier: GPL-3.0-or-later
// The library folder: places, folders, the metadata file and image files.
#include "library/LibraryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace markwell {

namespace {

Error fileError(const QFileDevice& file)
{
    return Error { QStringLiteral("file"), static_cast<int>(file.error()), file.errorString() };
}

} // namespace

LibraryFolder::LibraryFolder(QString root)
    : m_root(std::move(root))
{
}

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

Status LibraryFolder::ensureDirectories() const
{
    for (const QString& folder : { libraryRoot(), stampsDirectory() }) {
        if (!QDir().mkpath(folder)) {
            return Error { QStringLiteral("file"), 0,
                QStringLiteral("Ordner konnte nicht angelegt werden: %1").arg(QDir::toNativeSeparators(folder)) };
        }
    }
    return std::nullopt;
}

void LibraryFolder::keepRejectedMetadata(const QDateTime& now) const
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = libraryRoot() + QStringLiteral("/stamp-library.rejected-") + stamp;
    QString target = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target) && n < 100; ++n)
        target = base + QStringLiteral("-%1.json").arg(n);
    QFile::copy(metadataPath(), target);
}

std::optional<QList<StampPreset>> LibraryFolder::readMetadata(const QDateTime& now) const
{
    if (ensureDirectories())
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
    for (StampPreset& preset : std::move(decoded).value()) {
        if (!isBareFileName(preset.fileName()) || seen.contains(preset.id()))
            continue;
        if (!QFileInfo(stamps + preset.fileName()).isFile())
            continue;
        seen.insert(preset.id());
        kept.append(std::move(preset));
    }
    return kept;
}

Status LibraryFolder::writeMetadata(const QList<StampPreset>& presets) const
{
    if (Status error = ensureDirectories())
        return error;
    return writeFileAtomically(metadataPath(), encodeStampPresets(presets));
}

Status LibraryFolder::writeImage(const QString& fileName, const QByteArray& bytes, WriteDurability durability) const
{
    if (!isBareFileName(fileName))
        return Error { QStringLiteral("file"), 0, QStringLiteral("Ungültiger Dateiname: %1").arg(fileName) };
    return writeFileAtomically(stampsDirectory() + QLatin1Char('/') + fileName, bytes, durability);
}

Status LibraryFolder::removeImage(const StampPreset& preset) const
{
    const std::optional<QString> path = filePath(preset);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(*path);
    if (!file.remove())
        return fileError(file);
    return std::nullopt;
}

} // namespace markwell
