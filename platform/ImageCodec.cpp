// SPDX-License-Identifier: GPL-3.0-or-later
// Image decoding and PNG encoding through Qt's image readers and writers.
#include "platform/ImageCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <array>
#include <cstring>

namespace markwell {

std::optional<QImage> readImageFile(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> encodePng(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

namespace {

constexpr std::array<quint32, 256> crcTable = [] {
    std::array<quint32, 256> table {};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

quint32 crc32(const char* data, qsizetype size, quint32 crc = 0xffffffffu)
{
    for (qsizetype i = 0; i < size; ++i)
        crc = crcTable[(crc ^ static_cast<quint8>(data[i])) & 0xff] ^ (crc >> 8);
    return crc;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

void appendChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    appendBigEndian(out, static_cast<quint32>(data.size()));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    out += data;
    const quint32 crc = crc32(out.constData() + typeAt, 4 + data.size()) ^ 0xffffffffu;
    appendBigEndian(out, crc);
}

} // namespace

std::optional<QByteArray> encodePngFast(const QImage& image)
{
    // Qt's writer tries every row filter on every row, which is most of its
    // time; the flat colours of drawn stamps compress well without filters.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull() || rgba.width() <= 0 || rgba.height() <= 0)
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    QByteArray raw(rgba.height() * (rowBytes + 1), Qt::Uninitialized);
    for (int y = 0; y < rgba.height(); ++y) {
        char* row = raw.data() + y * (rowBytes + 1);
        row[0] = 0; // filter type None
        std::memcpy(row + 1, rgba.constScanLine(y), rowBytes);
    }
    // qCompress writes a 4-byte length and then a zlib stream, which is what IDAT holds.
    QByteArray compressed = qCompress(raw, 1);
    if (compressed.size() <= 4)
        return std::nullopt;
    compressed.remove(0, 4);

    QByteArray header;
    appendBigEndian(header, static_cast<quint32>(rgba.width()));
    appendBigEndian(header, static_cast<quint32>(rgba.height()));
    header.append("\x08\x06\x00\x00\x00", 5); // bit depth 8, RGBA, deflate, filter method 0, not interlaced

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(compressed.size() + 64);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace markwell
