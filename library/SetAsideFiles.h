// SPDX-License-Identifier: GPL-3.0-or-later
// Files of removed library entries, kept in a hidden folder of the library
// while their removal can still be undone.
#pragma once

#include "platform/Error.h"

#include <QString>

#include <memory>

class QLockFile;

namespace markwell {

// One store's folder inside "<library>/.removed", held by a lock file beside
// it for as long as the store or any file set aside in it lives. Folders
// whose owner has ended without clearing them (a crash) are cleared by the
// next store that starts; folders of stores still running are left alone.
class SetAsideFolder {
public:
    // `removedRoot`: the hidden folder, "<library>/.removed".
    explicit SetAsideFolder(QString removedRoot);
    ~SetAsideFolder(); // removes the folder with whatever is still in it
    SetAsideFolder(const SetAsideFolder&) = delete;
    SetAsideFolder& operator=(const SetAsideFolder&) = delete;

    // The folder, made and locked on first use.
    Result<QString> path();

    // Clears every folder in `removedRoot` whose lock no running process holds.
    static void clearAbandoned(const QString& removedRoot);

private:
    QString m_root;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
};

// A file moved into a SetAsideFolder. It is deleted when the last handle
// goes, unless it was moved back meanwhile; the handle keeps its folder.
class SetAsideFile {
public:
    SetAsideFile(std::shared_ptr<SetAsideFolder> folder, QString path);
    ~SetAsideFile();
    SetAsideFile(const SetAsideFile&) = delete;
    SetAsideFile& operator=(const SetAsideFile&) = delete;

    const QString& path() const { return m_path; }

private:
    std::shared_ptr<SetAsideFolder> m_folder;
    QString m_path;
};

} // namespace markwell
