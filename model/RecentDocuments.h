// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF files opened last, most recent first, kept in the preferences.
#pragma once

#include <QObject>
#include <QStringList>

namespace markwell {

class RecentDocuments : public QObject {
    Q_OBJECT
public:
    static constexpr int limit = 10;
    static inline const QString preferenceKey = QStringLiteral("Markwell.recentDocuments");

    using QObject::QObject;

    // Absolute paths of files that still exist, most recent first; files
    // that have gone are dropped from the stored list on the way.
    QStringList paths();
    // Puts the file (made absolute) in front, keeping at most ten.
    void add(const QString& path);
    void remove(const QString& path);

signals:
    void changed();

private:
    void store(const QStringList& before, const QStringList& after);
};

} // namespace markwell
