// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded library images and their thumbnails by file path, each valid while
// its file keeps its size and modification time.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

namespace markwell {

class ImageCache {
public:
    // Side of the square a thumbnail fits into, in pixels: enough for the
    // largest picture box on a screen at twice the scale.
    static constexpr int thumbnailSide = 320;
    // Name of the text entry in a stored thumbnail that identifies its
    // source file (Qt's reader drops keys with spaces).
    static inline const QString thumbnailSourceKey = QStringLiteral("Markwell-Source");

    // `thumbnailDirectory`: where thumbnails of large images are kept
    // between runs; empty keeps them in memory only.
    explicit ImageCache(QString thumbnailDirectory = {});

    // The image as the file holds it now; empty when missing or undecodable.
    // Every call looks at the file; only an unchanged file is served from memory.
    std::optional<QImage> image(const QString& path);
    // `image` is what decoding the file at `path` gives (just written from it).
    void remember(const QString& path, const QImage& image);

    // The image reduced to fit thumbnailSide × thumbnailSide (smaller ones
    // as they are); empty when missing or undecodable. A large image is
    // decoded in full only when no stored thumbnail of this very file exists;
    // the thumbnail made then is stored (a failed write only costs the next
    // run a decode). Follows the file like image().
    std::optional<QImage> thumbnail(const QString& path);

    // File name of the stored thumbnail of the image file `path`.
    QString thumbnailPath(const QString& path) const;

private:
    struct Entry {
        qint64 size = 0;
        QDateTime modified;
        QImage image;
    };
    std::optional<QImage> makeThumbnail(const QString& path, const QString& source);

    QString m_thumbnailDirectory;
    QHash<QString, Entry> m_entries;
    QHash<QString, Entry> m_thumbnails;
};

} // namespace markwell
