// SPDX-License-Identifier: GPL-3.0-or-later
// Image decoding and PNG encoding through Qt's image readers and writers.
#include "platform/ImageCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <png.h>

#include <vector>

namespace markwell {

Result<QImage> readImageFile(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return Error(ErrorKind::notAnImage);
    return image;
}

namespace {

// Bytes a pixel Qt's readers reserve for an image: at least four, eight for
// 16-bit PNG samples. Read from the header rather than asked of the reader:
// some plugins answer imageFormat() from uninitialised memory when the
// header is damaged.
qint64 reservedBytesPerPixel(const QByteArray& bytes)
{
    const bool png = bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
    return png && bytes.size() > 24 && quint8(bytes.at(24)) == 16 ? 8 : 4;
}

} // namespace

Result<QImage> decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    QImage image = reader.read();
    if (!image.isNull())
        return image;

    const qint64 bytesPerPixel = reservedBytesPerPixel(bytes);
    const qint64 limit = qint64(reader.allocationLimit()) << 20;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * bytesPerPixel > limit) {
        return Error(ErrorKind::imageTooLarge,
            QStringLiteral("%1 × %2 Bildpunkte; möglich sind höchstens %3 Millionen Bildpunkte (%4 MB entpackt).")
                .arg(size.width())
                .arg(size.height())
                .arg(limit / bytesPerPixel / 1000000)
                .arg(reader.allocationLimit()));
    }
    return Error(ErrorKind::notAnImage);
}

Result<QByteArray> encodePng(const QImage& image)
{
    if (image.isNull())
        return Error(ErrorKind::imageNotEncoded);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty())
        return Error(ErrorKind::imageNotEncoded);
    return bytes;
}

namespace {

// libpng reports errors by longjmp, so nothing with a destructor lives in
// this function; the caller owns the row pointers.
bool writeRgbaPng(const QImage& rgba, png_const_bytep* rows, QByteArray& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<QByteArray*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba.width()), static_cast<png_uint_32>(rgba.height()), 8,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Trying every row filter is most of an encoder's time; the flat colours
    // of drawn stamps compress well without them.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows), static_cast<png_uint_32>(rgba.height()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Result<QByteArray> encodePngFast(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull() || rgba.width() <= 0 || rgba.height() <= 0)
        return Error(ErrorKind::imageNotEncoded);
    std::vector<png_const_bytep> rows(static_cast<size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        rows[static_cast<size_t>(y)] = rgba.constScanLine(y);
    QByteArray png;
    png.reserve(rgba.width() * rgba.height() / 8);
    if (!writeRgbaPng(rgba, rows.data(), png) || png.isEmpty())
        return Error(ErrorKind::imageNotEncoded);
    return png;
}

} // namespace markwell
