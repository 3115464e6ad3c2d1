// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file writes that never leave a half-written file behind.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

namespace markwell {

// Writes `bytes` to a temporary file in the folder of `path` and renames it
// over `path`. On failure the previous file (if any) is untouched and the
// error carries the file system's text (domain "file").
Status writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace markwell
