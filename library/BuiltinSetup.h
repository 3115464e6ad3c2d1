// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in set-up's work on the library's entries: every definition gets
// its entry, every built-in image is redrawn and written, names refreshed.
#pragma once

#include "library/StampPreset.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QList>

#include <functional>

namespace markwell {

class ImageCache;
class LibraryFolder;

struct BuiltinRefresh {
    bool entriesChanged = false; // an entry was added or renamed
    // Failed when the folders or an image write failed: the remaining
    // definitions were skipped; what was done before stays in `presets`.
    Result<void> result;
};

// Redraws the five built-in stamps into their files in `folder` (the
// decoded pixels go to `cache`) and brings `presets` in line with the
// definitions dated `now()`: missing entries are appended unsorted, names
// refreshed; ids, dates and file names of existing entries are kept. Sorting,
// the active entry and the metadata write are left to the caller.
BuiltinRefresh refreshBuiltinPresets(
    QList<StampPreset>& presets, const LibraryFolder& folder, ImageCache& cache, const std::function<QDateTime()>& now);

// The set-up's one console line: "Builtin stamp setup failed: " and the error.
void reportBuiltinFailure(const Error& error);

} // namespace markwell
