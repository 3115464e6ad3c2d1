// SPDX-License-Identifier: GPL-3.0-or-later
// PNG and image file decoding and encoding.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace markwell {

// Decodes the file anew on every call; notAnImage when it is missing or
// undecodable.
Result<QImage> readImageFile(const QString& path);

// Decodes image bytes of any format Qt reads. Fails with notAnImage, or
// with imageTooLarge (its size and the limit) for an image the reader would
// need more memory for than its allocation limit
// (QImageReader::allocationLimit).
Result<QImage> decodeImage(const QByteArray& bytes);

// PNG bytes of `image`; imageNotEncoded when the image is null or the
// encoder fails.
Result<QByteArray> encodePng(const QImage& image);

// PNG bytes of `image` (8-bit RGBA, no row filters, fast deflate): several
// times quicker than encodePng for large images, a little bigger, and it
// decodes to exactly the same pixels. No density or colour-space chunks.
// imageNotEncoded when the image is null or the encoder fails.
Result<QByteArray> encodePngFast(const QImage& image);

} // namespace markwell
