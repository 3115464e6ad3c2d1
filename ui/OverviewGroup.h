// SPDX-License-Identifier: GPL-3.0-or-later
// Sidebar group "Markwell": page, placement counts, library size, storage
// place, and whether the document is signed.
#pragma once

#include "ui/SidebarParts.h"

class QLabel;

namespace markwell {

class PresetListModel;
class Workspace;

// Counts come from the placements and the library's item model, each
// updated when its own source announces a change.
class OverviewGroup : public SidebarGroup {
    Q_OBJECT
public:
    // `storageText` is the value of the "Speicherort" row.
    OverviewGroup(const Workspace& workspace, const PresetListModel& library, const QString& storageText,
        QWidget* parent = nullptr);

    QString pageText() const;
    QString totalText() const;
    QString currentPageText() const;
    QString libraryText() const;
    QString storageText() const;
    QString signatureText() const;
    QString signatureToolTip() const;

private:
    void updatePlacementCounts();
    void updateLibraryCount();
    void updateSignatures();

    const Workspace& m_workspace;
    const PresetListModel& m_library;
    QLabel* m_page;
    QLabel* m_total;
    QLabel* m_currentPage;
    QLabel* m_libraryCount;
    QLabel* m_storage;
    QLabel* m_signature;
};

} // namespace markwell
