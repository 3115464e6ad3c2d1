// SPDX-License-Identifier: GPL-3.0-or-later
// The cheap check a written copy passes before it may replace its target.
#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

#include <cstddef>

class QFileDevice;

namespace markwell {

// What a stamped copy must show when read back.
struct WrittenPdfExpectations {
    qint64 pages = 0;
    // The new revision points back to this offset (-1: not checked).
    qint64 previousCrossReference = -1;
    // A stamped page: its object number, the object number of the stream
    // its /Contents must end with, and its link annotations.
    struct StampedPage {
        int page = 0;
        int lastContent = 0;
        int links = 0;
    };
    QList<StampedPage> stampedPages;
    // Present in the source, so they must be present in the copy.
    bool outline = false;
    bool embeddedFiles = false;
    // Link annotations on the stamped pages (they are never flattened).
    qint64 links = 0;
    // What opens the copy, when it needs a password.
    QString password;
};

// Reads back a PDF just written to `file`, which is still open (a QSaveFile
// before its commit) with everything flushed: qpdf, without repairing
// anything, reads the cross-reference data and the trailer, the page tree's
// root, the first and last stamped page and those with links; the other
// stamped pages are read where the cross-reference data puts them (for a
// page in an object stream, in that stream's inflated text, which makes
// the first and last page no different from the others). The
// cost grows with the number of stamped pages and no faster. Succeeds when
// the copy opens as the program opens documents and shows what `expected`
// says; else copyFailedCheck with what is wrong, in German, as the end of
// a sentence ("sie hat 1 statt 3 Seiten.").
Result<void> checkWrittenPdf(QFileDevice& file, const WrittenPdfExpectations& expected);
Result<void> checkWrittenPdf(QFileDevice& file, qint64 expectedPages);
// The same check on bytes in memory.
Result<void> checkWrittenPdf(const char* data, size_t size, const WrittenPdfExpectations& expected);

} // namespace markwell
