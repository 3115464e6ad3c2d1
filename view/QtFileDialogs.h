// SPDX-License-Identifier: GPL-3.0-or-later
// The real, modal Qt file dialogs and the unsaved-work question.
#pragma once

#include "platform/FileDialogs.h"

class QWidget;

namespace markwell {

class QtFileDialogs final : public FileDialogs {
public:
    // Dialogs are modal to `parent`'s window (may be null).
    explicit QtFileDialogs(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget* parent) { m_parent = parent; }

    std::optional<QString> chooseFileToOpen(const QString& title, const QString& nameFilter) override;
    std::optional<QString> chooseFileToSave(
        const QString& title, const QString& nameFilter, const QString& proposedName, const QString& folder) override;
    UnsavedWorkAnswer askToSaveChanges(const QString& documentName) override;
    std::optional<QString> askPassword(const QString& documentName, bool wrongBefore) override;
    std::optional<WhiteRemovalChoice> askWhiteRemoval(const QImage& image, bool forImport) override;

private:
    QWidget* m_parent;
};

} // namespace markwell
