// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the stamped copy of the open document: every page as it is, with
// its placements drawn on top in list order.
#pragma once

#include "document/StampItem.h"
#include "platform/Error.h"
#include "platform/PageGeometry.h"

#include <QString>
#include <QTransform>

namespace markwell {

class PdfDocument;

namespace PDFExporter {

// What the status line says about a copy besides that it was saved.
struct ExportReport {
    // Annotations a stamp covered, drawn into the page beneath it.
    int flattenedAnnotations = 0;
    // Transparent stamps with a hard edge (the source is PDF/A-1).
    bool hardMasks = false;
    // The source had to be repaired, so the copy is a rewrite of it.
    bool rewritten = false;

    // German sentences for the status line; empty when there is nothing to say.
    QString notice() const;
};

// Writes the document with its placements to `to` (the source's bytes and
// one appended revision, see writeStampedPdf), through a temporary file
// beside it that replaces `to` only once complete; `to` may be the
// document's own source file. Before replacing `to`, the copy is read back:
// the new revision, the page count, the stamped pages, outline,
// attachments and links; if anything is off, `to` is left as it was and
// the error says why. Placements under page indices outside
// the document, and ones whose image does not decode or whose rectangle is
// empty, are not drawn. The same image bytes are embedded once, and encoded
// once per process (EncodedImageCache::shared()). Fails with
// couldNotCreateConsumer (with the system's reason), couldNotCreateContext,
// couldNotWriteFile or copyFailedCheck.
Result<ExportReport> save(const PdfDocument& document, const StampPageMap& stampsByPage, const QString& to);

} // namespace PDFExporter

} // namespace markwell
