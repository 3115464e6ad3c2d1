// SPDX-License-Identifier: GPL-3.0-or-later
// A written PDF as other readers see it: its bytes, and a page rendered by
// mutool or poppler at 72 dpi, where one point is one pixel.
#pragma once

#include "platform/PageGeometry.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

namespace markwell::test {

// The file's bytes; empty when it cannot be read.
QByteArray readFileBytes(const QString& path);

// Page `index` of the PDF at `path` as `mutool draw` renders it at 72 dpi;
// null when it cannot. mutool exits with 1 when the page's own content has
// errors, and still renders what it can.
QImage renderWithMutool(const QString& path, int index);
// The same drawn by poppler, without render hints; null when it cannot.
QImage renderWithPoppler(const QString& path, int index);

// The colour of a 72 dpi `rendering` of a page with `geometry` at the
// point of `shown` (display space, y up) that lies `fx` of its width from
// the left and `fyFromTop` of its height from the top.
QColor colourInRendering(
    const QImage& rendering, const PageGeometry& geometry, const QRectF& shown, qreal fx, qreal fyFromTop);

} // namespace markwell::test
