// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp command's files, named by the bytes the system gave: where each
// copy goes, whether a call would overwrite one of its own inputs, reading
// inputs and writing copies also under names that are not UTF-8.
#pragma once

#include "document/PDFExporter.h"

#include "app/StampArguments.h"
#include "document/StampItem.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace markwell {

class PdfDocument;

// A path for messages; bytes that are not UTF-8 show as replacement marks.
QString displayPath(const QByteArray& path);

// The copy of each input, in input order: -o as given, or the input's file
// name inside --output-dir. Fails (nothing may be written) when an input
// names no file, two inputs map to one copy, or any copy would be the same
// file as any input of the call (also through links or under another
// spelling).
Result<QList<QByteArray>> planTargets(const Invocation& invocation);

// Creates `folder` and its missing parents.
Result<void> makeFolders(const QByteArray& folder);
// The folder part of `path` ("." when there is none).
QByteArray folderOf(const QByteArray& path);

// The whole file; fails with the system's reason.
Result<QByteArray> readWholeFile(const QByteArray& path);

// True when something (also a dangling link) has this name.
bool pathExists(const QByteArray& path);

// Writes the stamped copy to `target` as the exporter does: complete or not
// at all. With `noClobber` an existing target is never replaced (checked at
// the moment the copy takes its name). Errors name the system's reason.
Result<PDFExporter::ExportReport> writeStampedCopy(const PdfDocument& document, const StampPageMap& stamps,
    const QByteArray& target, bool noClobber, const PDFExporter::ExportOptions& options = {});

} // namespace markwell
