// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes that never leave a half-written file behind.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

namespace markwell {

enum class WriteDurability {
    Synced, // flushed to the disk before the rename: survives a power cut
    Regenerable // no flush: for files the program checks and rewrites when they are damaged
};

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// over `path`, so readers see the old file or the new one, never a part. On
// failure the previous file (if any) is untouched, the temporary file is gone
// and the error (fileSystem) carries the system's text.
Result<void> writeFileAtomically(
    const QString& path, const QByteArray& bytes, WriteDurability durability = WriteDurability::Synced);

} // namespace markwell
