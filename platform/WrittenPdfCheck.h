// SPDX-License-Identifier: GPL-3.0-or-later
// The cheap check a written copy passes before it may replace its target.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>

class QFileDevice;

namespace markwell {

// Reads back a PDF just written to `file`, which is still open (a QSaveFile
// before its commit) with everything flushed: qpdf, without repairing
// anything, reads the cross-reference data, the trailer and the page tree,
// but no page content, so this costs little even for large files. Empty
// when the file opens as the program opens documents and has
// `expectedPages` pages; else what is wrong, in German, as the end of a
// sentence ("sie hat 1 statt 3 Seiten.").
std::optional<QString> checkWrittenPdf(QFileDevice& file, qint64 expectedPages);
// The same check on bytes in memory.
std::optional<QString> checkWrittenPdf(const char* data, size_t size, qint64 expectedPages);

} // namespace markwell
