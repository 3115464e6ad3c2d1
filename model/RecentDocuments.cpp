// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/RecentDocuments.h"

#include "library/LibraryPreferences.h"

#include <QFileInfo>
#include <QVariant>

namespace markwell {

namespace {

QStringList stored()
{
    // The key is read from the same preferences store that store() writes to.
    const QVariant value = openLibraryPreferences().value(RecentDocuments::preferenceKey);
    // The INI store writes a one-element list as a plain string.
    return value.typeId() == QMetaType::QString ? QStringList { value.toString() } : value.toStringList();
}

} // namespace

void RecentDocuments::store(const QStringList& before, const QStringList& after)
{
    // Equal lists write nothing and emit no changed().
    if (after == before)
        return;
    QSettings settings = openLibraryPreferences();
    // An empty list removes the key rather than storing an empty value.
    if (after.isEmpty())
        settings.remove(preferenceKey);
    else
        settings.setValue(preferenceKey, after);
    emit changed();
}

QStringList RecentDocuments::paths()
{
    const QStringList before = stored();
    QStringList kept;
    for (const QString& path : before) {
        // Empty paths, paths that are not existing files, and later duplicates are dropped,
        // keeping the first and newest occurrence. The result is then cut to `limit`.
        if (!path.isEmpty() && QFileInfo(path).isFile() && !kept.contains(path))
            kept.append(path);
    }
    kept = kept.mid(0, limit);
    // Reading also writes back: the cleaned list replaces the stored one whenever the two differ.
    store(before, kept);
    return kept;
}

void RecentDocuments::add(const QString& path)
{
    // Storing the absolute path makes relative spellings of one file a single entry. Adding b to
    // [a, b, c] gives [b, a, c].
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QStringList before = stored();
    QStringList after = before;
    after.removeAll(absolute);
    after.prepend(absolute);
    store(before, after.mid(0, limit));
}

void RecentDocuments::remove(const QString& path)
{
    const QStringList before = stored();
    QStringList after = before;
    after.removeAll(QFileInfo(path).absoluteFilePath());
    store(before, after);
}

} // namespace markwell
