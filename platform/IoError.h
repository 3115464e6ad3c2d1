// SPDX-License-Identifier: GPL-3.0-or-later
// Writing through QIODevice with the system's own reason when a write fails.
#pragma once

#include "platform/Error.h"

#include <QString>

#include <cerrno>

class QIODevice;

namespace markwell {

// The device's error text, or the system's reason for `systemError` (an
// errno value taken right after the failing call) when the device has
// recorded none: Qt then says only "Unknown error", as after a short write
// to a full disk.
QString ioErrorText(const QIODevice& device, int systemError);

// A fileSystem error with ioErrorText's reason.
Error ioError(const QIODevice& device, int systemError = 0);

// Writes all `size` bytes, going on after short writes (a disk that fills
// up gives one before it gives an error). On failure, ioError with the
// system's reason.
Result<void> writeAll(QIODevice& device, const char* data, qint64 size);

} // namespace markwell
