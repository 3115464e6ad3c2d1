// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/EncodedImage.h"

#include "platform/AlphaBleed.h"
#include "platform/ImageCodec.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <QtConcurrent/QtConcurrentMap>

#include <libdeflate.h>

#include <memory>
#include <vector>

namespace markwell {

namespace {

// Scans every pixel and stops at the first alpha below 255. RGB32 input has no alpha channel, so
// it returns false without a scan and the image is stored without a soft mask.
bool hasTransparency(const QImage& argb)
{
    if (!argb.hasAlphaChannel())
        return false;
    const int width = argb.width();
    const uchar* bits = argb.constBits();
    const qsizetype stride = argb.bytesPerLine();
    for (int y = 0; y < argb.height(); ++y) {
        // Rows are addressed through bytesPerLine rather than width times four, so Qt's own row
        // layout is followed.
        const QRgb* line = reinterpret_cast<const QRgb*>(bits + y * stride);
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

} // namespace

namespace {

// zlib's format, as a PDF's Flate filter reads it.
std::string deflatedWhole(const std::vector<unsigned char>& samples)
{
    // The deleter frees the compressor on every way out, including a throw.
    struct Deleter {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    const std::unique_ptr<libdeflate_compressor, Deleter> compressor(libdeflate_alloc_compressor(6));
    if (!compressor)
        throw std::bad_alloc();
    // The buffer is first sized to libdeflate's worst-case bound, so the output fits. It is then
    // cut to the length actually written.
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), samples.size()), '\0');
    out.resize(libdeflate_zlib_compress(compressor.get(), samples.data(), samples.size(), out.data(), out.size()));
    return out;
}

} // namespace

// Converts the image to 32-bit pixels and bleeds colour only if some pixel is not opaque. It then
// splits each pixel into three colour bytes and one alpha byte, and deflates both planes to zlib
// format along one of two paths.
std::shared_ptr<const EncodedImage> encodeImage(const QImage& source, qint64 wholeLimit)
{
    if (source.isNull())
        return nullptr;
    // ARGB32 and RGB32 share the 0xAARRGGBB layout, with RGB32's alpha byte at 255, so both are
    // read as they are. Any other format is converted.
    QImage argb = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32);
    const bool transparent = hasTransparency(argb);
    if (transparent)
        argb = bleedIntoTransparentPixels(argb);
    const int w = argb.width(), h = argb.height();
    auto encoded = std::make_shared<EncodedImage>();
    encoded->width = w;
    encoded->height = h;
    const uchar* bits = argb.constBits();
    const qsizetype stride = argb.bytesPerLine();
    // Writes row y of the image as packed RGB into `rgb` and as one byte a pixel into `alpha`.
    const auto split = [&](int y, unsigned char* rgb, unsigned char* alpha) {
        const QRgb* line = reinterpret_cast<const QRgb*>(bits + y * stride);
        for (int x = 0; x < w; ++x) {
            rgb[3 * size_t(x)] = uchar(qRed(line[x]));
            rgb[3 * size_t(x) + 1] = uchar(qGreen(line[x]));
            rgb[3 * size_t(x) + 2] = uchar(qBlue(line[x]));
            alpha[size_t(x)] = uchar(qAlpha(line[x]));
        }
    };
    // For example, a 2000 × 1500 image needs 2000·1500·4 = 12,000,000 bytes. That is within the
    // default 32 MiB, so it takes the whole-buffer path. The product is taken in 64 bits so large
    // sizes do not overflow int.
    if (qint64(w) * h * 4 <= wholeLimit) {
        // libdeflate compresses in about half of zlib's time, but only
        // whole buffers: a copy of the samples, as large as the image.
        std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
        std::vector<unsigned char> alpha(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            split(y, rgb.data() + size_t(y) * size_t(w) * 3, alpha.data() + size_t(y) * size_t(w));
        encoded->rgb = deflatedWhole(rgb);
        if (transparent)
            encoded->alpha = deflatedWhole(alpha);
        return encoded;
    }
    // Row by row into two deflate streams, so no full-size copy of the
    // samples is held for a large image.
    Pl_String rgbOut("rgb", nullptr, encoded->rgb);
    Pl_Flate rgbFlate("rgb deflate", &rgbOut, Pl_Flate::a_deflate);
    Pl_String alphaOut("alpha", nullptr, encoded->alpha);
    Pl_Flate alphaFlate("alpha deflate", &alphaOut, Pl_Flate::a_deflate);
    std::vector<unsigned char> rgbRow(size_t(w) * 3);
    std::vector<unsigned char> alphaRow(size_t(w), 255);
    for (int y = 0; y < h; ++y) {
        split(y, rgbRow.data(), alphaRow.data());
        rgbFlate.write(rgbRow.data(), rgbRow.size());
        if (transparent)
            alphaFlate.write(alphaRow.data(), alphaRow.size());
    }
    // finish() flushes the rest of each deflate stream into its string. The alpha stream is only
    // written and finished for a transparent image, so `alpha` stays empty otherwise.
    rgbFlate.finish();
    if (transparent)
        alphaFlate.finish();
    return encoded;
}

EncodedImageCache::EncodedImageCache(qint64 budgetBytes)
    : m_budget(budgetBytes)
{
}

EncodedImageCache& EncodedImageCache::shared()
{
    // A function-local static, built on first use with the default 64 MiB budget.
    static EncodedImageCache cache;
    return cache;
}

qint64 EncodedImageCache::encodeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_encodeCount;
}

// Works in three steps: a lookup under the lock, decoding and encoding outside it, then storing
// the results under the lock again.
QList<std::shared_ptr<const EncodedImage>> EncodedImageCache::encoded(const QList<QByteArray>& imageBytes)
{
    QList<std::shared_ptr<const EncodedImage>> images(imageBytes.size());
    QList<qsizetype> missing; // the first index of each distinct image not held
    QHash<QByteArray, qsizetype> firstMissing;
    {
        QMutexLocker lock(&m_mutex);
        for (qsizetype i = 0; i < imageBytes.size(); ++i) {
            // A hit is spliced to the front as most recently used. Splicing moves the node, so the
            // iterator kept in m_byBytes stays valid.
            if (const auto it = m_byBytes.constFind(imageBytes[i]); it != m_byBytes.cend()) {
                m_entries.splice(m_entries.begin(), m_entries, *it);
                images[i] = (*it)->image;
            } else if (!firstMissing.contains(imageBytes[i])) {
                firstMissing.insert(imageBytes[i], i);
                missing.append(i);
            }
        }
    }
    if (missing.isEmpty())
        return images;

    // Encoding is the costly part and independent per image: side by side,
    // outside the lock.
    const QList<std::shared_ptr<const EncodedImage>> made
        = QtConcurrent::blockingMapped<QList<std::shared_ptr<const EncodedImage>>>(
            missing, [&imageBytes](qsizetype index) {
                // Bytes that do not decode give a null image. That null is cached too, so the same
                // bytes are not decoded again while held.
                const Result<QImage> decoded = decodeImage(imageBytes[index]);
                return decoded ? encodeImage(*decoded) : std::shared_ptr<const EncodedImage>();
            });
    // Another thread may have stored the same bytes in the meantime. insert then keeps that entry,
    // and this call still returns its own result.
    QMutexLocker lock(&m_mutex);
    for (qsizetype n = 0; n < missing.size(); ++n) {
        ++m_encodeCount;
        insert(imageBytes[missing[n]], made[n]);
    }
    // Results come from `made`, not from the cache, so an entry evicted at once is still returned.
    // In the example, indexes 0 and 2 both take made[0].
    for (qsizetype i = 0; i < imageBytes.size(); ++i)
        if (const auto it = firstMissing.constFind(imageBytes[i]); it != firstMissing.cend())
            images[i] = made[missing.indexOf(*it)];
    return images;
}

// Called with m_mutex held.
void EncodedImageCache::insert(const QByteArray& bytes, std::shared_ptr<const EncodedImage> image)
{
    if (m_byBytes.contains(bytes))
        return;
    // The cost counts the key bytes plus both deflated strings. A null image costs only its key.
    const auto cost = [](const Entry& entry) {
        return qint64(entry.bytes.size())
            + (entry.image ? qint64(entry.image->rgb.size() + entry.image->alpha.size()) : 0);
    };
    m_entries.push_front({ bytes, std::move(image) });
    m_byBytes.insert(bytes, m_entries.begin());
    m_held += cost(m_entries.front());
    // The newest entry stays even when it alone is over the budget.
    while (m_held > m_budget && m_entries.size() > 1) {
        const Entry& oldest = m_entries.back();
        m_held -= cost(oldest);
        // The hash entry goes first, because `oldest` refers into the node that pop_back destroys.
        m_byBytes.remove(oldest.bytes);
        m_entries.pop_back();
    }
}

} // namespace markwell
