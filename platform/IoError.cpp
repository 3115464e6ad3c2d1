// SPDX-License-Identifier: GPL-3.0-or-later
// Error texts for failed writes: Qt's own where it has one, else errno's.
#include "platform/IoError.h"

#include <QCoreApplication>
#include <QIODevice>

namespace markwell {

QString ioErrorText(const QIODevice& device, int systemError)
{
    // A QFileDevice can record an error without a text (a short write while
    // flushing its buffer); errorString() then gives the placeholder.
    const QString text = device.errorString();
    const bool placeholder = text.isEmpty() || text == QCoreApplication::translate("QIODevice", "Unknown error");
    if (!placeholder || systemError == 0)
        return text;
    return qt_error_string(systemError);
}

Error ioError(const QIODevice& device, int systemError)
{
    return Error(ErrorKind::fileSystem, ioErrorText(device, systemError));
}

Result<void> writeAll(QIODevice& device, const char* data, qint64 size)
{
    while (size > 0) {
        errno = 0;
        const qint64 written = device.write(data, size);
        if (written <= 0)
            return ioError(device, errno);
        data += written;
        size -= written;
    }
    return {};
}

} // namespace markwell
