// SPDX-License-Identifier: GPL-3.0-or-later
// The one-shot check (markwell-signatures) that validates the signatures of
// a PDF with poppler, so that the program itself needs neither poppler nor the
// crypto libraries behind it.
#pragma once

#include <QList>
#include <QtGlobal>

namespace markwell::render {

// Validates the signatures of each prefix of `lengths` bytes of the file
// `file` (read-only, see SignatureReport.h) and writes the report to
// `report`. Returns the process exit code: 0 when the whole report was
// written, else not 0.
int runSignatureCheck(int file, int report, const QList<qint64>& lengths);

} // namespace markwell::render
