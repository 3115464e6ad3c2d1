// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/SetAsideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

namespace markwell {

namespace {

QString lockPath(const QString& folder)
{
    return folder + QStringLiteral(".lock");
}

} // namespace

SetAsideFolder::SetAsideFolder(QString removedRoot)
    : m_root(std::move(removedRoot))
    , m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

SetAsideFolder::~SetAsideFolder()
{
    if (!m_lock)
        return;
    QDir(m_root + QLatin1Char('/') + m_name).removeRecursively();
    m_lock->unlock(); // also removes the lock file
    QDir().rmdir(m_root); // only when no other store uses it
}

Result<QString> SetAsideFolder::path()
{
    const QString folder = m_root + QLatin1Char('/') + m_name;
    if (m_lock)
        return folder;
    if (!QDir().mkpath(m_root))
        return Error(ErrorKind::folderNotCreated, QDir::toNativeSeparators(m_root));
    // The lock comes before the folder, so no other store can take the
    // folder for an abandoned one while it is being made.
    auto lock = std::make_unique<QLockFile>(lockPath(folder));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0) || !QDir().mkpath(folder))
        return Error(ErrorKind::folderNotCreated, QDir::toNativeSeparators(folder));
    m_lock = std::move(lock);
    return folder;
}

void SetAsideFolder::clearAbandoned(const QString& removedRoot)
{
    const QDir root(removedRoot);
    if (!root.exists())
        return;
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QLockFile lock(lockPath(entry.absoluteFilePath()));
        lock.setStaleLockTime(0); // only a lock whose process has gone counts as stale
        if (!lock.tryLock(0))
            continue;
        QDir(entry.absoluteFilePath()).removeRecursively();
        lock.unlock();
    }
    QDir().rmdir(removedRoot);
}

SetAsideFile::SetAsideFile(std::shared_ptr<SetAsideFolder> folder, QString path)
    : m_folder(std::move(folder))
    , m_path(std::move(path))
{
}

SetAsideFile::~SetAsideFile()
{
    QFile::remove(m_path);
}

} // namespace markwell
