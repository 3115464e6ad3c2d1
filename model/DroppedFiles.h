// SPDX-License-Identifier: GPL-3.0-or-later
// What a drop on the window brings: one PDF to open, or PNG images to import.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace markwell {

struct DroppedFiles {
    QString pdf; // empty when PNGs were dropped
    QStringList pngs; // in the order dropped
};

// By file name extension, in any case. Absent for anything else: no files,
// a file of another kind, something that is not a local file, several PDFs,
// or PDFs and PNGs together.
std::optional<DroppedFiles> sortDroppedFiles(const QList<QUrl>& urls);

} // namespace markwell
