// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests read of the window's sidebar: its groups, the overview's
// values, the buttons and lists of the other groups. A friend of Sidebar, so
// the sidebar itself carries no accessors that only tests call.
#pragma once

#include "library/PresetListModel.h"
#include "ui/ActiveStampGroup.h"
#include "ui/InfoGroups.h"
#include "ui/LibraryGrid.h"
#include "ui/LibraryGroup.h"
#include "ui/OverviewGroup.h"
#include "ui/PresetViews.h"
#include "ui/RecentGroup.h"
#include "ui/Sidebar.h"

#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>

namespace markwell::test {

class SidebarProbe {
public:
    explicit SidebarProbe(const Sidebar& sidebar)
        : m_sidebar(sidebar)
    {
    }
    explicit SidebarProbe(const Sidebar* sidebar)
        : m_sidebar(*sidebar)
    {
    }

    // Group boxes 1 to 6 in order; group 4 exists but is hidden while the
    // recent list is empty.
    QList<QGroupBox*> groups() const { return m_sidebar.m_groups; }
    QGroupBox* group(const QString& title) const
    {
        for (QGroupBox* box : m_sidebar.m_groups) {
            if (box->property("plainTitle").toString() == title)
                return box;
        }
        return nullptr;
    }
    // The value of the overview row titled `title`, or empty.
    QString rowValue(const QString& title) const
    {
        const OverviewGroup& overview = *m_sidebar.m_overview;
        if (title == QLatin1String("Seite"))
            return overview.pageText();
        if (title == QLatin1String("Stempel gesamt"))
            return overview.totalText();
        if (title == QLatin1String("Aktuelle Seite"))
            return overview.currentPageText();
        if (title == QLatin1String("Bibliothek"))
            return overview.libraryText();
        if (title == QLatin1String("Speicherort"))
            return overview.storageText();
        if (title == QLatin1String("Signatur"))
            return overview.signatureText();
        return {};
    }

    // Group 2: the buttons of the preview variant (null in the placeholder variant).
    QPushButton* activeInsertButton() const { return m_sidebar.m_active->insertButton(); }
    QPushButton* activeRemoveButton() const { return m_sidebar.m_active->removeButton(); }
    bool showsActivePreview() const { return m_sidebar.m_active->showsPreview(); }
    bool showsStandardLabel() const { return m_sidebar.m_active->showsStandardLabel(); }
    QString activeName() const { return m_sidebar.m_active->activeName(); }
    QString splashStatusText() const { return m_sidebar.m_splash->statusText(); }
    QString splashDurationText() const { return m_sidebar.m_splash->durationText(); }

    QList<PresetRow*> recentRows() const { return m_sidebar.m_recent->rows(); }
    RecentGroup* recentGroup() const { return m_sidebar.m_recent; }
    LibraryGrid* libraryGrid() const { return m_sidebar.m_library->grid(); }
    QLabel* emptyLibraryLabel() const { return m_sidebar.m_library->emptyLabel(); }
    QPushButton* addPngButton() const { return m_sidebar.m_library->addPngButton(); }
    const PresetListModel& libraryModel() const { return *m_sidebar.m_libraryModel; }
    const PresetListModel& recentModel() const { return *m_sidebar.m_recentModel; }

    // How often an entry's image was asked of the library (a drag reads none).
    qint64 imageLoadCount() const { return m_sidebar.m_imageLoads; }

private:
    const Sidebar& m_sidebar;
};

} // namespace markwell::test
