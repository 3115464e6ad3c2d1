// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sidebar: its groups, its models and keeping the library in view.
#include "ui/Sidebar.h"

#include "library/PresetListModel.h"
#include "model/Workspace.h"
#include "ui/ActiveStampGroup.h"
#include "ui/InfoGroups.h"
#include "ui/LibraryGrid.h"
#include "ui/LibraryGroup.h"
#include "ui/OverviewGroup.h"
#include "ui/RecentGroup.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QMoveEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace markwell {

Sidebar::Sidebar(Workspace& workspace, QWidget* parent, SidebarTexts texts)
    : QWidget(parent)
    , m_workspace(workspace)
{
    // The width is fixed at contentWidth (330), so the column never widens with a long title or
    // path.
    setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    const StampLibrary& library = workspace.stampLibrary();
    // Both models read the same library. The overview and the library group follow the first
    // model, and the recent group follows the second.
    m_libraryModel = new PresetListModel(library, PresetListModel::Source::Library, this);
    m_recentModel = new PresetListModel(library, PresetListModel::Source::Recent, this);
    // The active, recent and library groups share this one loader; each call adds one to
    // m_imageLoads.
    const auto loadImage = [this](const StampPreset& preset) {
        ++m_imageLoads;
        return m_workspace.stampLibrary().thumbnail(preset);
    };

    // Example: a root of /home/a/Stamps with home /home/a becomes ~/Stamps, and a root equal to
    // home becomes ~. The '/' check keeps /home/ab from matching /home/a.
    if (texts.storage.isEmpty()) {
        texts.storage = QDir::cleanPath(library.libraryRoot());
        const QString home = QDir::cleanPath(QDir::homePath());
        if (texts.storage == home || texts.storage.startsWith(home + QLatin1Char('/')))
            texts.storage = QLatin1Char('~') + texts.storage.mid(home.size());
    }
    m_overview = new OverviewGroup(workspace, *m_libraryModel, texts.storage, this);
    m_active = new ActiveStampGroup(workspace, loadImage, this);
    m_splash = new SplashGroup(
        workspace.exportSplashEnabled(), workspace.exportSplashDuration(), texts.splashSettingsNote, this);
    // Where saving is explained, so is how stamps are saved.
    auto* asAnnotations = new QCheckBox(QStringLiteral("Stempel als Anmerkung speichern"), m_splash);
    asAnnotations->setObjectName(QStringLiteral("saveStampsAsAnnotations"));
    asAnnotations->setToolTip(QStringLiteral("Jeder Stempel wird eine gesperrte, druckbare Stempel-Anmerkung statt "
                                             "Teil der Seite. Signierte PDFs werden immer so gestempelt."));
    asAnnotations->setChecked(workspace.saveStampsAsAnnotations());
    m_splash->column()->addWidget(asAnnotations);
    // The sync runs both ways. setChecked with the state the box already has emits no toggled, so
    // the two signals don't loop.
    connect(asAnnotations, &QCheckBox::toggled, &workspace, &Workspace::setSaveStampsAsAnnotations);
    connect(&workspace, &Workspace::saveStampsAsAnnotationsChanged, asAnnotations,
        [asAnnotations, &workspace] { asAnnotations->setChecked(workspace.saveStampsAsAnnotations()); });
    m_recent = new RecentGroup(workspace, *m_recentModel, loadImage, this);
    m_library = new LibraryGroup(workspace, *m_libraryModel, loadImage, this);
    auto* guide = new GuideGroup(this);
    // The list's order is the layout's order, top to bottom.
    m_groups = { m_overview, m_active, m_splash, m_recent, m_library, guide };
    for (QGroupBox* box : std::as_const(m_groups))
        column->addWidget(box);
    column->addStretch(1);

    // The library group's Move and Leave events arrive in eventFilter.
    m_library->installEventFilter(this);
}

Sidebar::~Sidebar() = default;

// This returns the nearest scroll area among all ancestors, or null when there is none; in that
// case keepLibraryGroupInView does nothing.
QScrollBar* Sidebar::scrollBar() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area->verticalScrollBar();
    }
    return nullptr;
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_library) {
        // A move of the library group means a group above it changed height. Example: a new recent
        // row that moves the group 40 pixels down gives movedBy 40, and the bar goes 40 further
        // down.
        if (event->type() == QEvent::Move) {
            const auto* move = static_cast<QMoveEvent*>(event);
            if (m_library->underMouse())
                keepLibraryGroupInView(move->pos().y() - move->oldPos().y());
            // The grid itself did not move within its group, so it does not notice.
            QMetaObject::invokeMethod(m_library->grid(), &LibraryGrid::buildVisibleTiles, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Leave) {
            // Once the pointer leaves, a pending target is dropped, so later growth starts from
            // the bar's own value.
            m_scrollTarget.reset();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moves add to a target that is still pending: two 40-pixel moves before the range grows aim at
// value + 80, not at a value that was clamped. UniqueConnection keeps repeated calls from stacking
// connections, and the connection stays after the target clears.
void Sidebar::keepLibraryGroupInView(int movedBy)
{
    QScrollBar* bar = scrollBar();
    if (!bar || movedBy == 0)
        return;
    if (!m_scrollTarget) {
        // The range grows only after the scroll area saw the new size.
        connect(bar, &QScrollBar::rangeChanged, this, &Sidebar::applyScrollTarget, Qt::UniqueConnection);
    }
    m_scrollTarget = m_scrollTarget.value_or(bar->value()) + movedBy;
    applyScrollTarget();
}

// setValue clamps to the range. With a maximum of 100 and a target of 140, the bar stops at 100
// and the target stays; the next rangeChanged that lets 140 in sets it and clears the target.
// Called with no target, this returns at once.
void Sidebar::applyScrollTarget()
{
    QScrollBar* bar = scrollBar();
    if (!bar || !m_scrollTarget)
        return;
    bar->setValue(*m_scrollTarget);
    if (bar->value() == *m_scrollTarget)
        m_scrollTarget.reset();
}

} // namespace markwell
