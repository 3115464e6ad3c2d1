// SPDX-License-Identifier: GPL-3.0-or-later
// Atomic whole-file replacement: QSaveFile when the data must reach the disk,
// a temporary file and a plain rename when an fsync would only cost time.
#include "platform/AtomicFile.h"

#include "platform/IoError.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace markwell {

namespace {

Result<void> writeSynced(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return ioError(file);
    if (Result<void> written = writeAll(file, bytes.constData(), bytes.size()); !written) {
        file.cancelWriting();
        return written;
    }
    errno = 0;
    if (!file.commit())
        return ioError(file, errno);
    return {};
}

Result<void> writeUnsynced(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return ioError(file);
    if (Result<void> written = writeAll(file, bytes.constData(), bytes.size()); !written)
        return written;
    errno = 0;
    if (!file.flush())
        return ioError(file, errno);
    // Temporary files are private (0600); the result should look like any other file.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    file.close();
    std::error_code error;
    std::filesystem::rename(
        QFile::encodeName(file.fileName()).toStdString(), QFile::encodeName(path).toStdString(), error);
    if (error)
        return Error(ErrorKind::fileSystem, QString::fromLocal8Bit(error.message()));
    file.setAutoRemove(false);
    return {};
}

} // namespace

Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes, WriteDurability durability)
{
    return durability == WriteDurability::Synced ? writeSynced(path, bytes) : writeUnsynced(path, bytes);
}

} // namespace markwell
