// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a copy of an open document with images drawn over its pages,
// keeping the pages' own content as it is (vector, fonts shared).
#pragma once

#include "platform/EncodedImage.h"
#include "platform/Error.h"
#include "platform/PdfDocument.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QTransform>

#include <map>
#include <memory>

class QIODevice;

namespace markwell {

// One image drawn on a page: `image` indexes PdfStampJob::images; `matrix`
// maps the image's unit square (y up, top row at y = 1) into page space.
struct PdfImageDrawing {
    qsizetype image = 0;
    QTransform matrix;
};

struct PdfStampJob {
    // Each embedded once, however many pages draw it; a null one is not drawn.
    QList<std::shared_ptr<const EncodedImage>> images;
    // Page index to drawings in drawing order; indexes outside the document
    // are ignored.
    std::map<qint64, QList<PdfImageDrawing>> drawingsByPage;
};

// Writes the stamped copy to `out`, which must be open for writing. The
// document itself is not changed. The copy has no document information,
// outline, names or forms; the appearances of the annotations a viewer
// shows are drawn into the page content (beneath the images) and all
// annotations dropped, so the page looks as it did; media box, crop box and
// rotation are kept.
//
// The copy's pages are exactly the document's pages, in one flat page tree
// with their inherited boxes, rotation and resources set on each page. A
// stamped page draws its own content as a form XObject before the images,
// so nothing in that content can hide or move them; unstamped pages keep
// their content streams. Fails with couldNotCreateContext when the output
// cannot be assembled (for instance when the document's page tree no longer
// yields the pages it was opened with), and with couldNotWriteFile when
// writing to the device fails (with qpdf's or the device's message).
Result<void> writeStampedPdf(const PdfDocument& document, const PdfStampJob& job, QIODevice& out);

} // namespace markwell
