// SPDX-License-Identifier: GPL-3.0-or-later
// PNG and image file decoding and encoding; absent results mean failure.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace markwell {

// Decodes the file anew on every call; absent when missing or undecodable.
std::optional<QImage> readImageFile(const QString& path);

// Decodes image bytes of any format Qt reads; absent when undecodable.
std::optional<QImage> decodeImage(const QByteArray& bytes);

// The same, saying why not: notAnImage, or imageTooLarge with its size and
// the limit for an image the reader would need more memory for than its
// allocation limit (QImageReader::allocationLimit).
Result<QImage> decodeImageWithReason(const QByteArray& bytes);

// PNG bytes of `image`; absent when the image is null or the encoder fails.
std::optional<QByteArray> encodePng(const QImage& image);

// PNG bytes of `image` (8-bit RGBA, no row filters, fast deflate): several
// times quicker than encodePng for large images, a little bigger, and it
// decodes to exactly the same pixels. No density or colour-space chunks.
std::optional<QByteArray> encodePngFast(const QImage& image);

} // namespace markwell
