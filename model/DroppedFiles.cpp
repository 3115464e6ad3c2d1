// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DroppedFiles.h"

#include <QFileInfo>

namespace markwell {

std::optional<DroppedFiles> sortDroppedFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return std::nullopt;
    QStringList pdfs;
    DroppedFiles files;
    for (const QUrl& url : urls) {
        // A URL that is not a local file gets an empty suffix, which matches neither kind and so
        // rejects the whole drop. The suffix is lowercased first, so "Scan.PDF" counts as a PDF.
        const QString suffix = url.isLocalFile() ? QFileInfo(url.toLocalFile()).suffix().toLower() : QString();
        if (suffix == QLatin1String("pdf"))
            pdfs.append(url.toLocalFile());
        else if (suffix == QLatin1String("png"))
            files.pngs.append(url.toLocalFile());
        else
            return std::nullopt;
    }
    // This runs only after every URL has been sorted. Two PDFs, or one PDF together with any PNG,
    // give no result.
    if (pdfs.size() > 1 || (!pdfs.isEmpty() && !files.pngs.isEmpty()))
        return std::nullopt;
    if (!pdfs.isEmpty())
        files.pdf = pdfs.constFirst();
    return files;
}

} // namespace markwell
