// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded library images by file path, each valid while its file keeps its
// size and modification time.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

namespace markwell {

class ImageCache {
public:
    // The image as the file holds it now; empty when missing or undecodable.
    // Every call looks at the file; only an unchanged file is served from memory.
    std::optional<QImage> image(const QString& path);
    // `image` is what decoding the file at `path` gives (just written from it).
    void remember(const QString& path, const QImage& image);

private:
    struct Entry {
        qint64 size = 0;
        QDateTime modified;
        QImage image;
    };
    QHash<QString, Entry> m_entries;
};

} // namespace markwell
