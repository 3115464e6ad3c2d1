// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in set-up's work on the library's entries: every definition gets
// its entry, every built-in image that is not what would be drawn now is
// redrawn and written, names refreshed.
#pragma once

#include "library/StampPreset.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <functional>

namespace markwell {

struct BuiltinStampDefinition;
class ImageCache;
class LibraryFolder;

struct BuiltinRefresh {
    bool entriesChanged = false; // an entry was added or renamed
    int imagesDrawn = 0; // images drawn and written in this run
    // Failed when the folders or an image write failed: the remaining
    // definitions were skipped; what was done before stays in `presets`.
    Result<void> result;
};

// Brings the five built-in stamps' files in `folder` and `presets` in line
// with the definitions dated `now()`. An image is drawn and written (its
// pixels going to `cache`) only when its file is missing, changed since it
// was written, or was drawn from another definition (another day's date, an
// older drawing version); otherwise nothing is drawn or written. Missing
// entries are appended unsorted, names refreshed; ids, dates and file names
// of existing entries are kept. Sorting, the active entry and the metadata
// write are left to the caller.
BuiltinRefresh refreshBuiltinPresets(
    QList<StampPreset>& presets, const LibraryFolder& folder, ImageCache& cache, const std::function<QDateTime()>& now);

// PNG bytes `png` with a seal of `definition` added: a text chunk that names
// the definition and a hash of every byte before it.
QByteArray sealBuiltinPng(const QByteArray& png, const BuiltinStampDefinition& definition);
// True when `file` is exactly what sealBuiltinPng gave for `definition`
// (any later change to the file breaks the seal).
bool hasBuiltinSeal(const QByteArray& file, const BuiltinStampDefinition& definition);

// The set-up's one console line: "Builtin stamp setup failed: " and the error.
void reportBuiltinFailure(const Error& error);

} // namespace markwell
