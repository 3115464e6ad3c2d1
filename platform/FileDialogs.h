// SPDX-License-Identifier: GPL-3.0-or-later
// The open and save dialogs, and the one question about unsaved work, behind
// one interface, so the workspace and the library can be driven by tests
// without a window.
#pragma once

#include <QString>

#include <optional>

namespace markwell {

// The answer to "save the changed placements first?".
enum class UnsavedWorkAnswer { Save, Discard, Cancel };

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Modal single-file open dialog limited to `nameFilter` (Qt filter syntax,
    // e.g. "PNG-Bilder (*.png)"); folders cannot be chosen. Empty when the
    // user cancels.
    virtual std::optional<QString> chooseFileToOpen(const QString& title, const QString& nameFilter) = 0;

    // Modal save dialog proposing `proposedName` in `folder` (where the
    // last dialog ended when empty or gone); it may create folders and asks
    // before replacing an existing file. Empty when the user cancels.
    virtual std::optional<QString> chooseFileToSave(
        const QString& title, const QString& nameFilter, const QString& proposedName, const QString& folder)
        = 0;

    // Modal question whether the changed placements on `documentName` (a
    // file name) are to be saved before they are given up. Closing the
    // question counts as Cancel.
    virtual UnsavedWorkAnswer askToSaveChanges(const QString& documentName) = 0;

    // Modal password prompt for the protected file `documentName`;
    // `wrongBefore` says the last one given did not open it. Empty when the
    // user cancels (and where no prompt can be shown).
    virtual std::optional<QString> askPassword(const QString& documentName, bool wrongBefore)
    {
        Q_UNUSED(documentName);
        Q_UNUSED(wrongBefore);
        return std::nullopt;
    }
};

} // namespace markwell
