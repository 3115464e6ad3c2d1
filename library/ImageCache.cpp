// SPDX-License-Identifier: GPL-3.0-or-later
// The library's image cache.
#include "library/ImageCache.h"

#include "platform/ImageCodec.h"

#include <QFileInfo>

namespace markwell {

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
    std::optional<QImage> image = readImageFile(path);
    if (image)
        m_entries.insert(path, Entry { info.size(), info.lastModified(), *image });
    else
        m_entries.remove(path);
    return image;
}

void ImageCache::remember(const QString& path, const QImage& image)
{
    const QFileInfo info(path);
    if (info.isFile())
        m_entries.insert(path, Entry { info.size(), info.lastModified(), image });
}

} // namespace markwell
