// SPDX-License-Identifier: GPL-3.0-or-later
// Stamp images as a PDF stores them, encoded once and kept: stamping a
// thousand files with one stamp decodes, bleeds and compresses it once.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>

#include <list>
#include <memory>
#include <string>

namespace markwell {

// Deflated 8-bit RGB samples, and the deflated alpha channel when some
// pixel is not fully opaque. Transparent pixels carry the colour of their
// nearest visible neighbour (bleedIntoTransparentPixels): viewers scale
// samples and soft mask apart, so their colour would show at the edges.
struct EncodedImage {
    int width = 0;
    int height = 0;
    std::string rgb;
    std::string alpha; // empty when opaque
};

// Null when `image` is null. Images up to `wholeLimit` bytes of pixels
// are compressed in one piece (faster), larger ones row by row (no copy of
// the samples).
std::shared_ptr<const EncodedImage> encodeImage(const QImage& image, qint64 wholeLimit = qint64(32) << 20);

// Encoded images by the file bytes (PNG or any format Qt reads) they come
// from. Thread-safe. Holds the most recently used images up to a byte
// budget; an image in use elsewhere stays alive through its shared pointer.
class EncodedImageCache {
public:
    explicit EncodedImageCache(qint64 budgetBytes = 64 << 20);

    // The process's cache, shared by every save.
    static EncodedImageCache& shared();

    // One per entry of `imageBytes`, in order; null where the bytes do not
    // decode. Images not held yet are decoded and encoded side by side.
    QList<std::shared_ptr<const EncodedImage>> encoded(const QList<QByteArray>& imageBytes);

    // How many images were encoded so far (not found in the cache).
    qint64 encodeCount() const;

private:
    struct Entry {
        QByteArray bytes;
        std::shared_ptr<const EncodedImage> image; // null: does not decode
    };
    void insert(const QByteArray& bytes, std::shared_ptr<const EncodedImage> image);

    mutable QMutex m_mutex;
    qint64 m_budget;
    qint64 m_held = 0;
    qint64 m_encodeCount = 0;
    std::list<Entry> m_entries; // most recently used first
    QHash<QByteArray, std::list<Entry>::iterator> m_byBytes;
};

} // namespace markwell
