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
    // Faded or multiplied stamps drawn opaque (the source is PDF/A-1).
    bool opaqueInk = false;
    // The source had to be repaired, so the copy is a rewrite of it.
    bool rewritten = false;
    // Signatures of a signed source that the copy was checked to keep
    // intact (stamps then are annotations).
    int signaturesKept = 0;

    // German sentences for the status line; empty when there is nothing to say.
    QString notice() const;
};

struct ExportOptions {
    // Stamps as locked stamp annotations rather than page content; a
    // signed document is always written so.
    bool asAnnotations = false;
};

// Writes the document with its placements to `to` (the source's bytes and
// one appended revision, see writeStampedPdf), through a temporary file
// beside it that replaces `to` only once complete; `to` may be the
// document's own source file. Before replacing `to`, the copy is read back:
// the new revision, the page count, the stamped pages, outline,
// attachments and links; if anything is off, `to` is left as it was and
// the error says why. Placements under page indices outside
// the document, and ones whose image does not decode or whose rectangle is
// empty, are not drawn. A placement with pieces (StampPieces) is drawn from
// them, faded and blended as one picture. The same image bytes are
// embedded once, and encoded
// once per process (EncodedImageCache::shared()). Fails with
// couldNotCreateConsumer (with the system's reason), couldNotCreateContext,
// couldNotWriteFile or copyFailedCheck, and for a signed document with
// the refusals writeStampedPdf names. A signed document's copy is also
// checked with a signature validator: every signature intact in the source
// must be intact in the copy, else copyFailedCheck and `to` stays as it
// was.
Result<ExportReport> save(const PdfDocument& document, const StampPageMap& stampsByPage, const QString& to,
    const ExportOptions& options = {});

} // namespace PDFExporter

} // namespace markwell
