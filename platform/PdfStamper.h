// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a copy of an open document with images drawn over its pages,
// keeping the pages' own content as it is (vector, fonts shared).
#pragma once

#include "platform/EncodedImage.h"
#include "platform/Error.h"
#include "platform/PdfDocument.h"
#include "platform/StampLook.h"
#include "platform/WrittenPdfCheck.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QTransform>

#include <map>
#include <memory>

class QIODevice;

namespace markwell {

// One image of a stamp drawn in parts: `matrix` maps the part's unit square
// into the drawing's part space.
struct PdfImagePart {
    qsizetype image = 0;
    QTransform matrix;
};

// One image drawn on a page: `image` indexes PdfStampJob::images; `matrix`
// maps the image's unit square (y up, top row at y = 1) into page space;
// `opacity` (0 … 1) and `blend` say how it mixes with what is beneath it.
// A stamp with `parts` is those images laid over each other instead of
// `image`, faded or blended as one; `named` are further images its page
// names beside them (the whole set its pages draw from), so pages showing
// different parts still share their resources.
struct PdfImageDrawing {
    qsizetype image = 0;
    QTransform matrix;
    double opacity = 1.0;
    StampBlend blend = StampBlend::Normal;
    QList<PdfImagePart> parts;
    // Maps the parts' space (for instance the whole picture's pixels) into
    // the unit square: the parts' matrices then hold short numbers.
    QTransform partSpace;
    QList<qsizetype> named;
};

struct PdfStampJob {
    // Each embedded once, however many pages draw it; a null one is not drawn.
    QList<std::shared_ptr<const EncodedImage>> images;
    // Page index to drawings in drawing order; indexes outside the document
    // are ignored.
    std::map<qint64, QList<PdfImageDrawing>> drawingsByPage;
    // Each stamp becomes a locked stamp annotation instead of page content.
    // A signed document is always written so.
    bool asAnnotations = false;
};

// What a written copy holds beyond the stamps, for the status line and for
// reading the copy back.
struct PdfStampOutcome {
    // Annotations under a stamp, drawn into the page beneath it.
    int flattenedAnnotations = 0;
    // Transparent stamps given a hard edge: the source is PDF/A-1, which
    // allows no soft masks.
    bool hardMasks = false;
    // Faded or multiplied stamps drawn opaque and normal: the source is
    // PDF/A-1, which allows no transparency.
    bool opaqueInk = false;
    // The stamps were written as annotations, and whether that was because
    // the document is signed.
    bool annotations = false;
    bool signedSource = false;
    WrittenPdfExpectations expected;
};

// Writes the stamped copy to `out`, which must be open for writing: the
// document's bytes unchanged, then one appended revision holding the stamp
// images (each once), the streams that draw them, the changed page
// dictionaries and /Info with a new modification date. Everything else the
// document carries (outline, names, forms, structure, encryption) is kept
// as it is; the document itself is not changed.
//
// A stamped page's own content stays where it is, wrapped in q … Q; only a
// page whose content would leak into the stamps (unbalanced q/Q, a string
// or inline image cut off, a stream that does not decode) has it moved into
// a form XObject instead. Each stamp is drawn as watermark artifact content.
// Annotations stay live; one a viewer shows that a stamp overlaps is drawn
// into the page beneath the stamps and taken out of /Annots (and out of the
// form's fields), so the copy looks as the document showed with the stamps
// on top.
//
// Stamps as annotations (a signed document, or PdfStampJob::asAnnotations):
// each stamp is a /Stamp annotation, printable, read-only and locked, whose
// appearance draws the image where the drawing's matrix puts it, appended
// last to its page's /Annots so it is drawn above everything. The revision
// then holds new objects and the changed /Annots (or page) only: no page
// content, no flattening, and for a signed document no new /Info either,
// so the signed revision stays as it was. A signed document is refused
// with signedNoChanges or signedFormFillingOnly when its certification
// forbids added annotations, and with signedNotStampable when it is
// encrypted or had to be repaired at open.
//
// Fails with couldNotCreateContext when the output cannot be assembled (for
// instance when the document's page tree no longer yields the pages it was
// opened with), and with couldNotWriteFile when writing to the device fails
// (with qpdf's or the device's message).
Result<PdfStampOutcome> writeStampedPdf(const PdfDocument& document, const PdfStampJob& job, QIODevice& out);

} // namespace markwell
