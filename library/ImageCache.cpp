// SPDX-License-Identifier: GPL-3.0-or-later
// The library's image cache and its thumbnails.
#include "library/ImageCache.h"

#include "platform/AtomicFile.h"
#include "platform/ImageCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace markwell {

namespace {

// What a stored thumbnail records of its source file.
QString sourceStamp(const QFileInfo& info)
{
    // Name, byte size and modification time in milliseconds since the epoch, separated by spaces,
    // e.g. "seal.png 5120 1234567"; a stored thumbnail is reused only while this text equals the
    // one written into it.
    return QStringLiteral("%1 %2 %3")
        .arg(info.fileName())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

// Both sides must be at most thumbnailSide: 320×200 fits, 321×10 does not. An invalid size, as a
// reader gives for an unreadable header, never fits, so such files take the decoding path.
bool fitsThumbnail(QSize size)
{
    return size.isValid() && size.width() <= ImageCache::thumbnailSide && size.height() <= ImageCache::thumbnailSide;
}

} // namespace

ImageCache::ImageCache(QString thumbnailDirectory)
    : m_thumbnailDirectory(std::move(thumbnailDirectory))
{
}

// A hit needs equal size and modification time. A missing or undecodable file also drops its
// entry, so the hash keeps no images of files that are gone.
std::optional<QImage> ImageCache::image(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_entries.remove(path);
        return std::nullopt;
    }
    const auto cached = m_entries.constFind(path);
    if (cached != m_entries.cend() && cached->size == info.size() && cached->modified == info.lastModified())
        return cached->image;
    Result<QImage> image = readImageFile(path);
    if (!image) {
        m_entries.remove(path);
        return std::nullopt;
    }
    m_entries.insert(path, Entry { info.size(), info.lastModified(), image.value() });
    return std::move(image).value();
}

// Stores the file's current size and time with the image, so the next image() call returns it
// without decoding. Nothing is stored when the file is absent.
void ImageCache::remember(const QString& path, const QImage& image)
{
    const QFileInfo info(path);
    if (info.isFile())
        m_entries.insert(path, Entry { info.size(), info.lastModified(), image });
}

// Only the file name is used, so same-named images in different folders share one stored
// thumbnail; the source text checked in makeThumbnail decides whether it is used.
QString ImageCache::thumbnailPath(const QString& path) const
{
    return m_thumbnailDirectory + QLatin1Char('/') + QFileInfo(path).fileName();
}

std::optional<QImage> ImageCache::thumbnail(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_thumbnails.remove(path);
        return std::nullopt;
    }
    const auto cached = m_thumbnails.constFind(path);
    if (cached != m_thumbnails.cend() && cached->size == info.size() && cached->modified == info.lastModified())
        return cached->image;
    std::optional<QImage> image = makeThumbnail(path, sourceStamp(info));
    if (image)
        m_thumbnails.insert(path, Entry { info.size(), info.lastModified(), *image });
    else
        m_thumbnails.remove(path);
    return image;
}

std::optional<QImage> ImageCache::makeThumbnail(const QString& path, const QString& source)
{
    // A small image is its own thumbnail; its header says so without decoding.
    if (fitsThumbnail(QImageReader(path).size()))
        return image(path);
    // Without a directory nothing is read from or written to disk, so each run decodes every large
    // image again.
    const bool stores = !m_thumbnailDirectory.isEmpty();
    if (stores) {
        QImageReader stored(thumbnailPath(path), "png");
        // A missing or foreign thumbnail file gives a different text here and falls through to
        // decoding. The size check rejects a stored file larger than the box.
        if (stored.text(thumbnailSourceKey) == source) {
            if (QImage image = stored.read(); !image.isNull() && fitsThumbnail(image.size()))
                return image;
        }
    }
    // Decoded without keeping the full image: it is needed only when the
    // stamp is placed, and most never are in a run.
    const auto kept = m_entries.constFind(path);
    // A full image already decoded through image() or remember() is reused instead of reading the
    // file again.
    const Result<QImage> full = kept != m_entries.cend() ? Result<QImage>(kept->image) : readImageFile(path);
    if (!full)
        return std::nullopt;
    QImage reduced = fitsThumbnail(full->size())
        ? *full
        : full->scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // mkpath creates the directory on first use. An encode or write failure is ignored because the
    // reduced image is still returned.
    if (stores && QDir().mkpath(m_thumbnailDirectory)) {
        QImage tagged = reduced;
        tagged.setText(thumbnailSourceKey, source);
        if (const Result<QByteArray> png = encodePng(tagged))
            writeFileAtomically(thumbnailPath(path), *png, WriteDurability::Regenerable);
    }
    return reduced;
}

} // namespace markwell
