// SPDX-License-Identifier: GPL-3.0-or-later
// A two-page PDF carrying what users lose when a stamping tool rewrites a
// file: outline, links, page labels, Info and XMP, a language, an embedded
// and an associated file, a file-attachment annotation, a note with a
// pop-up, form fields and a tagged page.
#pragma once

#include "common/PdfFixtures.h"

#include <QRectF>
#include <QString>

namespace markwell::test {

// Where the fixture puts things on page 1 (page space, 612 × 792 pages).
namespace rich {
inline const QRectF fieldBeside(400, 600, 150, 20); // text field "beside"
inline const QRectF fieldUnder(120, 120, 100, 20); // text field "under"
inline const QRectF stamp(100, 100, 200, 100); // covers "under", not "beside"
inline const QRectF internalLink(50, 700, 100, 20); // to page 2
inline const QRectF uriLink(300, 700, 100, 20); // with a 2-point border
} // namespace rich

struct RichOptions {
    FixtureOptions file {};
    // XMP naming the file PDF/A-1b.
    bool pdfA1 = false;
};

// Writes the file into `dir` and returns its path (empty after a failed
// QFAIL-style check).
QString writeRichPdf(const QString& dir, const RichOptions& options = {});

} // namespace markwell::test
