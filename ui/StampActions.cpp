// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StampActions.h"

#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "ui/PageListDialog.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace markwell {

namespace {

// The selected placement when it is on the page shown.
const StampItem* selectedStamp(const Workspace& workspace)
{
    // This is null when nothing is selected or the selected placement is not on the current page.
    const auto id = workspace.selectedStampID();
    return id ? workspace.placements().findStamp(workspace.currentPageIndex(), *id) : nullptr;
}

} // namespace

// Every action is a child of this object, which is a child of the window. m_upright has no
// shortcut and is not added to the window, so it is reached only through the context menu.
StampActions::StampActions(Workspace& workspace, QWidget* window)
    : QObject(window)
    , m_workspace(workspace)
    , m_window(window)
    , m_applyToAll(new QAction(QStringLiteral("Auf alle Seiten übernehmen"), this))
    , m_applyToPages(new QAction(QStringLiteral("Auf Seiten übernehmen …"), this))
    , m_delete(new QAction(QStringLiteral("Löschen"), this))
    , m_turnRight(new QAction(QStringLiteral("Um 90° nach rechts drehen"), this))
    , m_turnLeft(new QAction(QStringLiteral("Um 90° nach links drehen"), this))
    , m_upright(new QAction(QStringLiteral("Gerade stellen"), this))
    , m_tiltRight(new QAction(QStringLiteral("Um 15° nach rechts drehen"), this))
    , m_tiltLeft(new QAction(QStringLiteral("Um 15° nach links drehen"), this))
    , m_multiply(new QAction(QStringLiteral("Multiplizieren"), this))
    , m_moreOpaque(new QAction(QStringLiteral("Deckender"), this))
    , m_lessOpaque(new QAction(QStringLiteral("Durchscheinender"), this))
{
    // By default PageListDialog asks over the window. The triggered handler below applies nothing
    // when this returns no value.
    askForPages = [this](qint64 pageCount) { return PageListDialog::ask(pageCount, m_window); };

    m_applyToAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    m_applyToPages->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    // These are added to the window with WindowShortcut, so the keys work anywhere in the window
    // without the menu open.
    for (QAction* action : { m_applyToAll, m_applyToPages }) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // Shown in the menu only; the window's own Delete key does the same.
    m_delete->setShortcut(QKeySequence::Delete);
    m_delete->setShortcutContext(Qt::WidgetShortcut);

    // This is called with the id only, unlike the page-list action below.
    connect(m_applyToAll, &QAction::triggered, this, [this] {
        if (const auto id = m_workspace.selectedStampID())
            m_workspace.applyStampToPages(*id);
    });
    connect(m_applyToPages, &QAction::triggered, this, [this] {
        const auto id = m_workspace.selectedStampID();
        if (!id || !m_workspace.pdfDocument())
            return;
        // The dialog may run its own event loop. The QPointer tells whether this object survived
        // it before any member is touched.
        const QPointer<StampActions> alive(this);
        const auto pages = askForPages(m_workspace.pdfDocument()->pageCount());
        // The selection may have gone while the dialog was open.
        if (alive && pages && m_workspace.selectedStampID() == id)
            m_workspace.applyStampToPages(*id, *pages);
    });
    connect(m_delete, &QAction::triggered, this, [this] {
        if (DocumentActions* document = m_workspace.document())
            document->deleteSelectedStamp();
    });

    m_turnRight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_turnLeft->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    m_multiply->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    m_multiply->setCheckable(true);
    m_multiply->setToolTip(QStringLiteral("Färbt wie Stempelfarbe: Schrift darunter bleibt schwarz"));
    m_moreOpaque->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Plus));
    m_lessOpaque->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Minus));
    m_tiltRight->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    m_tiltLeft->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_R));
    // Like the apply actions, these are added to the window so their shortcuts work without the
    // menu.
    for (QAction* action :
        { m_turnRight, m_turnLeft, m_tiltRight, m_tiltLeft, m_multiply, m_moreOpaque, m_lessOpaque }) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // Degrees are relative; the labels pair positive values with right turns.
    const auto turn = [this](double degrees) {
        if (DocumentActions* document = m_workspace.document())
            document->turnSelectedStamp(degrees);
    };
    connect(m_turnRight, &QAction::triggered, this, [turn] { turn(90); });
    connect(m_turnLeft, &QAction::triggered, this, [turn] { turn(-90); });
    connect(m_tiltRight, &QAction::triggered, this, [turn] { turn(15); });
    connect(m_tiltLeft, &QAction::triggered, this, [turn] { turn(-15); });
    // This turns by the opposite of the current rotation, e.g. -30 for a stamp at 30°. Nothing
    // happens when the selection is not on the shown page.
    connect(m_upright, &QAction::triggered, this, [this, turn] {
        if (const StampItem* stamp = selectedStamp(m_workspace))
            turn(-stamp->look.rotation);
    });
    // `on` is the check state after the click. updateChecks afterwards resets the check to the
    // stamp's actual blend, e.g. when there is no document.
    connect(m_multiply, &QAction::triggered, this, [this](bool on) {
        if (DocumentActions* document = m_workspace.document())
            document->setSelectedStampBlend(on ? StampBlend::Multiply : StampBlend::Normal);
        updateChecks();
    });
    // These are fixed levels, not in an exclusive group; data() holds the percent that
    // updateChecks compares against.
    for (const int percent : { 100, 75, 50, 25 }) {
        QAction* action = new QAction(QStringLiteral("%1 %").arg(percent), this);
        action->setCheckable(true);
        action->setData(percent);
        connect(action, &QAction::triggered, this, [this, percent] {
            if (DocumentActions* document = m_workspace.document())
                document->setSelectedStampOpacity(percent / 100.0);
            updateChecks();
        });
        m_opacity.append(action);
    }
    // Steps of 10 %, stopping at the limits rather than going round.
    const auto stepOpacity = [this](int tenths) {
        DocumentActions* document = m_workspace.document();
        if (const StampItem* stamp = selectedStamp(m_workspace); document && stamp)
            document->setSelectedStampOpacity(std::round(stamp->look.opacity * 10 + tenths) / 10);
    };
    connect(m_moreOpaque, &QAction::triggered, this, [stepOpacity] { stepOpacity(1); });
    connect(m_lessOpaque, &QAction::triggered, this, [stepOpacity] { stepOpacity(-1); });
    // The checks follow any change of a placement, not only the changes made here.
    connect(&workspace.placements(), &PlacementModel::stampChanged, this, &StampActions::updateChecks);

    // Enabled states depend on the document, the splash and the selection, so each of their
    // signals recomputes them.
    connect(&workspace, &Workspace::pdfDocumentChanged, this, &StampActions::updateEnabled);
    connect(&workspace, &Workspace::showExportSplashChanged, this, &StampActions::updateEnabled);
    connect(&workspace.placements(), &PlacementModel::selectedStampIDChanged, this, &StampActions::updateEnabled);
    updateEnabled();
}

void StampActions::updateEnabled()
{
    // A selection counts while a document is open and no splash shows. The apply actions also need
    // a second page, so in a one-page document they stay off while delete and the turns work.
    const bool selected = m_workspace.pdfDocument() && m_workspace.selectedStampID() && !m_workspace.showExportSplash();
    const bool otherPages = selected && m_workspace.pdfDocument()->pageCount() > 1;
    m_applyToAll->setEnabled(otherPages);
    m_applyToPages->setEnabled(otherPages);
    m_delete->setEnabled(selected);
    for (QAction* action :
        { m_turnRight, m_turnLeft, m_tiltRight, m_tiltLeft, m_upright, m_multiply, m_moreOpaque, m_lessOpaque })
        action->setEnabled(selected);
    for (QAction* action : std::as_const(m_opacity))
        action->setEnabled(selected);
    // Checks change with the selection too, so they are refreshed here as well.
    updateChecks();
}

// Opacities are compared in whole percent: 0.749 rounds to 75 and checks 75 %, while 0.73 checks
// none.
void StampActions::updateChecks()
{
    const StampItem* stamp = selectedStamp(m_workspace);
    m_multiply->setChecked(stamp && stamp->look.blend == StampBlend::Multiply);
    for (QAction* action : std::as_const(m_opacity))
        action->setChecked(stamp && std::lround(stamp->look.opacity * 100) == action->data().toInt());
}

// This does nothing while the splash shows. Otherwise it selects the clicked stamp first, so every
// action in the menu acts on it.
void StampActions::showContextMenu(const QUuid& stampID, const QPoint& globalPos)
{
    if (m_workspace.showExportSplash())
        return;
    m_workspace.setSelectedStampID(stampID);
    // The menu lives on the stack. exec blocks until it closes, and the one-off remember action is
    // deleted with it; the shared actions are only added, not owned.
    QMenu menu(m_window);
    menu.addAction(m_applyToAll);
    menu.addAction(m_applyToPages);
    menu.addSeparator();
    menu.addAction(m_turnRight);
    menu.addAction(m_turnLeft);
    QMenu* tilt = menu.addMenu(QStringLiteral("Drehen in 15°-Schritten"));
    tilt->addAction(m_tiltRight);
    tilt->addAction(m_tiltLeft);
    menu.addAction(m_upright);
    menu.addSeparator();
    QMenu* opacity = menu.addMenu(QStringLiteral("Deckkraft"));
    for (QAction* action : std::as_const(m_opacity))
        opacity->addAction(action);
    opacity->addSeparator();
    opacity->addAction(m_moreOpaque);
    opacity->addAction(m_lessOpaque);
    menu.addAction(m_multiply);
    const StampItem* stamp = selectedStamp(m_workspace);
    // An entry exists only when the stamp is on the shown page, came from a library preset, and
    // the library still holds that preset.
    const std::optional<StampPreset> entry
        = stamp && stamp->presetID ? m_workspace.stampLibrary().preset(*stamp->presetID) : std::nullopt;
    if (entry) {
        const QUuid presetID = entry->id();
        // The entry's name has its '&' doubled so it shows literally rather than as a mnemonic.
        QAction* remember
            = menu.addAction(QStringLiteral("Aussehen als Vorgabe für „%1“ merken")
                                 .arg(QString(entry->displayName()).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        remember->setToolTip(QStringLiteral("Neue Stempel dieses Eintrags bekommen Deckkraft, Mischmodus und Drehung "
                                            "dieses Stempels"));
        connect(remember, &QAction::triggered, this, [this, presetID] {
            if (LibraryActions* library = m_workspace.library())
                library->rememberSelectedLookForPreset(presetID);
        });
    }
    menu.addSeparator();
    menu.addAction(m_delete);
    menu.exec(globalPos);
}

// This adds two actions owned by `menu`. Their lambdas have `workspace` as context, so they are
// dropped if the workspace is destroyed first.
void addPresetLookActions(QMenu& menu, Workspace& workspace, const QUuid& presetID)
{
    const std::optional<QUuid>& selected = workspace.selectedStampID();
    // Remembering needs the selection to be on the shown page, as in selectedStamp.
    const bool stampShown
        = selected && workspace.placements().findStamp(workspace.currentPageIndex(), *selected) != nullptr;
    QAction* remember = menu.addAction(QStringLiteral("Aussehen des gewählten Stempels als Vorgabe merken"));
    remember->setEnabled(stampShown && !workspace.showExportSplash());
    QObject::connect(remember, &QAction::triggered, &workspace, [&workspace, presetID] {
        if (LibraryActions* library = workspace.library())
            library->rememberSelectedLookForPreset(presetID);
    });
    const std::optional<StampLook> look = workspace.presetLooks().look(presetID);
    // The label names the stored look via lookDescription; reset is disabled when no look is
    // stored or the splash shows.
    QAction* reset = menu.addAction(look ? QStringLiteral("Vorgabe zurücksetzen (%1)").arg(lookDescription(*look))
                                         : QStringLiteral("Vorgabe zurücksetzen"));
    reset->setEnabled(look && !workspace.showExportSplash());
    QObject::connect(reset, &QAction::triggered, &workspace, [&workspace, presetID] {
        if (LibraryActions* library = workspace.library())
            library->resetPresetLook(presetID);
    });
}

} // namespace markwell
