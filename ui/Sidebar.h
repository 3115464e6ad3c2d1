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
class QLabel;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace markwell {

class ActiveStampGroup;
class LibraryGrid;
class LibraryGroup;
class OverviewGroup;
class PresetListModel;
class PresetRow;
class RecentGroup;
class SplashGroup;
class Workspace;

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

    // Group boxes 1 to 6 in order; group 4 exists but is hidden while the
    // recent list is empty.
    QList<QGroupBox*> groups() const;
    QGroupBox* group(const QString& title) const;
    // The value of the overview row titled `title`, or empty.
    QString rowValue(const QString& title) const;

    // Group 2: the buttons of the preview variant (null in the placeholder variant).
    QPushButton* activeInsertButton() const;
    QPushButton* activeRemoveButton() const;
    bool showsActivePreview() const;
    bool showsStandardLabel() const;
    QString activeName() const;
    QString splashStatusText() const;
    QString splashDurationText() const;

    QList<PresetRow*> recentRows() const;
    RecentGroup* recentGroup() const { return m_recent; }
    LibraryGrid* libraryGrid() const;
    QLabel* emptyLibraryLabel() const;
    QPushButton* addPngButton() const;
    const PresetListModel& libraryModel() const { return *m_libraryModel; }
    const PresetListModel& recentModel() const { return *m_recentModel; }

    // How often an entry's image was asked of the library (for tests that
    // check a drag reads none).
    qint64 imageLoadCount() const { return m_imageLoads; }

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
    qint64 m_imageLoads = 0;
};

} // namespace markwell
