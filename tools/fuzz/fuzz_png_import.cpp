// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the decoding a stamp import does: a refusal must say why, and an
// image that decodes must survive both PNG encoders pixel for pixel.
#include "platform/ImageCodec.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

using namespace markwell;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "round trip failed: %s\n", what);
    std::abort();
}

// The pixels both encoders start from: 8-bit RGBA, not premultiplied.
QImage comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<QImage> decoded = decodeImage(bytes);
    if (!decoded.ok()) {
        const Error& error = decoded.error();
        if ((error.kind() != ErrorKind::notAnImage && error.kind() != ErrorKind::imageTooLarge)
            || error.description().isEmpty())
            fail("a refusal without a known reason");
        return 0;
    }
    const QImage& image = decoded.value();
    if (qint64(image.width()) * image.height() > 4'000'000)
        return 0; // decodes, but too slow to encode on every run
    const QImage expected = comparable(image);
    const Result<QByteArray> fast = encodePngFast(image);
    if (!fast)
        fail("encodePngFast refused a decoded image");
    const Result<QImage> fastBack = decodeImage(*fast);
    if (!fastBack || comparable(*fastBack) != expected)
        fail("encodePngFast changed the pixels");
    const Result<QByteArray> plain = encodePng(image);
    if (!plain)
        fail("encodePng refused a decoded image");
    const Result<QImage> plainBack = decodeImage(*plain);
    if (!plainBack || comparable(*plainBack) != expected)
        fail("encodePng changed the pixels");
    return 0;
}
