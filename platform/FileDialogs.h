// SPDX-License-Identifier: GPL-3.0-or-later
// The open and save dialogs behind one interface, so the workspace and the
// library can be driven by tests without a window.
#pragma once

#include <QString>

#include <optional>

namespace markwell {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Modal single-file open dialog limited to `nameFilter` (Qt filter syntax,
    // e.g. "PNG-Bilder (*.png)"); folders cannot be chosen. Empty when the
    // user cancels.
    virtual std::optional<QString> chooseFileToOpen(const QString& title, const QString& nameFilter) = 0;

    // Modal save dialog proposing `proposedName`; it may create folders and
    // asks before replacing an existing file. Empty when the user cancels.
    virtual std::optional<QString> chooseFileToSave(const QString& title, const QString& nameFilter,
                                                    const QString& proposedName) = 0;
};

} // namespace markwell
