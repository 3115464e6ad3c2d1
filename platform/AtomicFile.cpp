// SPDX-License-Identifier: GPL-3.0-or-later
// Atomic whole-file replacement through QSaveFile.
#include "platform/AtomicFile.h"

#include <QSaveFile>

namespace markwell {

Status writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    const auto failure = [&file] {
        return Error { QStringLiteral("file"), static_cast<int>(file.error()), file.errorString() };
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure();
    if (file.write(bytes) != bytes.size()) {
        Error error = failure();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return failure();
    return std::nullopt;
}

} // namespace markwell
