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

// Writes every page of `document` with its placements to `to`, through a
// temporary file beside it that replaces `to` only once complete; `to` may
// be the document's own source file. Before replacing `to`, the copy is
// read back and must open with the document's page count; if not, `to` is
// left as it was and the error says why. Placements under page indices outside
// the document, and ones whose image does not decode or whose rectangle is
// empty, are not drawn. The same image bytes are embedded once, and encoded
// once per process (EncodedImageCache::shared()). Fails with
// couldNotCreateConsumer (with the system's reason), couldNotCreateContext,
// couldNotWriteFile or copyFailedCheck.
Result<void> save(const PdfDocument& document, const StampPageMap& stampsByPage, const QString& to);

} // namespace PDFExporter

} // namespace markwell
