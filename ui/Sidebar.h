// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sidebar: overview, active stamp, splash settings, recent
// stamps, the library grid and the short guide, each in a group box.
#pragma once

#include "library/StampPreset.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace markwell {

class LibraryGrid;
class PresetRow;
class Workspace;

// "title … value": the title dimmed on the left, the value with even-width
// digits on the right. The value label is the child named "value".
QWidget* sidebarRow(const QString& title, const QString& value, QWidget* parent = nullptr);

// Follows the workspace, its placements and its library through their change
// signals. Counts and enabled states update at once, from the model; a
// placement that only moved changes no count and reaches nothing here. The
// parts showing library images are rebuilt once per event-loop turn and only
// when the library changed.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 330;

    explicit Sidebar(Workspace& workspace, QWidget* parent = nullptr);

    // Group boxes 1 to 6 in order; group 4 exists but is hidden while the
    // recent list is empty.
    QList<QGroupBox*> groups() const;
    QGroupBox* group(const QString& title) const;
    // The value of the overview row titled `title`, or empty.
    QString rowValue(const QString& title) const;

    // Group 2: the buttons of the preview variant (null in the placeholder variant).
    QPushButton* activeInsertButton() const { return m_activeInsert; }
    QPushButton* activeRemoveButton() const { return m_activeRemove; }
    bool showsActivePreview() const { return m_activeInsert != nullptr; }
    bool showsStandardLabel() const { return m_standardLabel != nullptr; }
    QString activeName() const;
    QString splashStatusText() const;
    QString splashDurationText() const;

    QList<PresetRow*> recentRows() const { return m_recentRows; }
    LibraryGrid* libraryGrid() const { return m_grid; }
    QLabel* emptyLibraryLabel() const { return m_emptyLibrary; }
    QPushButton* addPngButton() const { return m_addPng; }

    // How often an entry's image was asked of the library (for tests that
    // check a drag reads none).
    qint64 imageLoadCount() const { return m_imageLoads; }
    // Runs a pending rebuild now instead of on the next event-loop turn.
    void flushPendingRebuild();

private:
    void buildOverview();
    void buildActive();
    void buildSplash();
    void buildRecent();
    void buildLibrary();
    void buildGuide();

    void updateCounts();
    void updateEnabledStates();
    void updateHighlights();
    void rebuildActive();
    void rebuildRecent();
    void rebuildLibrary();
    void scheduleRebuild(bool library);

    std::optional<QImage> loadImage(const StampPreset& preset);
    void choose(const StampPreset& preset);

    Workspace& m_workspace;
    QVBoxLayout* m_column;
    QList<QGroupBox*> m_groups;

    QWidget* m_overview = nullptr;
    // The overview's value labels.
    QLabel* m_pageValue = nullptr;
    QLabel* m_totalValue = nullptr;
    QLabel* m_currentPageValue = nullptr;
    QLabel* m_libraryValue = nullptr;

    QVBoxLayout* m_activeLayout = nullptr;
    QWidget* m_activeContent = nullptr;
    QPushButton* m_activeInsert = nullptr;
    QPushButton* m_activeRemove = nullptr;
    QWidget* m_standardLabel = nullptr;
    QLabel* m_activeNameLabel = nullptr;

    QLabel* m_splashStatus = nullptr;
    QLabel* m_splashDuration = nullptr;

    QGroupBox* m_recentGroup = nullptr;
    QVBoxLayout* m_recentLayout = nullptr;
    QList<PresetRow*> m_recentRows;

    QPushButton* m_addPng = nullptr;
    QLabel* m_emptyLibrary = nullptr;
    LibraryGrid* m_grid = nullptr;

    bool m_activePending = false;
    bool m_libraryPending = false;
    bool m_flushQueued = false;
    qint64 m_imageLoads = 0;
};

} // namespace markwell
