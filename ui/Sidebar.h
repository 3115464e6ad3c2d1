// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sidebar: a column of six group boxes (overview, active stamp,
// splash settings, recent stamps, the library grid, the short guide), each a
// small widget that follows its own sources.
#pragma once

#include "library/StampPreset.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class QGroupBox;
class QScrollBar;
class QVBoxLayout;

namespace markwell {

class ActiveStampGroup;
class LibraryGroup;
class OverviewGroup;
class PresetListModel;
class RecentGroup;
class SplashGroup;
class Workspace;

namespace test {
class SidebarProbe;
}

// The texts the sidebar shows as given values.
struct SidebarTexts {
    // "Speicherort"; empty: the library's real folder, the home folder as "~".
    QString storage;
    QString splashSettingsNote = QStringLiteral("Anpassen lässt er sich nur beim Bauen: über die CMake-Optionen "
                                                "MARKWELL_EXPORT_SPLASH_ENABLED und MARKWELL_EXPORT_SPLASH_DURATION.");
};

// Owns the library's two item models (all entries, recent entries) that the
// groups follow. While the pointer is over the library group, a change above
// it (the recent list growing) scrolls by as much, so the tile under the
// pointer stays put.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 330;

    explicit Sidebar(Workspace& workspace, QWidget* parent = nullptr, SidebarTexts texts = {});
    ~Sidebar() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollBar* scrollBar() const;
    void keepLibraryGroupInView(int movedBy);
    void applyScrollTarget();

    Workspace& m_workspace;
    PresetListModel* m_libraryModel;
    PresetListModel* m_recentModel;
    QList<QGroupBox*> m_groups;
    OverviewGroup* m_overview;
    ActiveStampGroup* m_active;
    SplashGroup* m_splash;
    RecentGroup* m_recent;
    LibraryGroup* m_library;
    std::optional<int> m_scrollTarget;
    qint64 m_imageLoads = 0; // entry images asked of the library; read by tests

    // Reads the groups for the tests, so that no accessor here serves tests only.
    friend class test::SidebarProbe;
};

} // namespace markwell
