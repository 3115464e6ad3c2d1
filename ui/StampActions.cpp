// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StampActions.h"

#include "model/Workspace.h"
#include "ui/PageListDialog.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace markwell {

StampActions::StampActions(Workspace& workspace, QWidget* window)
    : QObject(window)
    , m_workspace(workspace)
    , m_window(window)
    , m_applyToAll(new QAction(QStringLiteral("Auf alle Seiten übernehmen"), this))
    , m_applyToPages(new QAction(QStringLiteral("Auf Seiten übernehmen …"), this))
    , m_delete(new QAction(QStringLiteral("Löschen"), this))
{
    askForPages = [this](qint64 pageCount) { return PageListDialog::ask(pageCount, m_window); };

    m_applyToAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    m_applyToPages->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    for (QAction* action : { m_applyToAll, m_applyToPages }) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // Shown in the menu only; the window's own Delete key does the same.
    m_delete->setShortcut(QKeySequence::Delete);
    m_delete->setShortcutContext(Qt::WidgetShortcut);

    connect(m_applyToAll, &QAction::triggered, this, [this] {
        if (const auto id = m_workspace.selectedStampID())
            m_workspace.applyStampToPages(*id);
    });
    connect(m_applyToPages, &QAction::triggered, this, [this] {
        const auto id = m_workspace.selectedStampID();
        if (!id || !m_workspace.pdfDocument())
            return;
        const QPointer<StampActions> alive(this);
        const auto pages = askForPages(m_workspace.pdfDocument()->pageCount());
        // The selection may have gone while the dialog was open.
        if (alive && pages && m_workspace.selectedStampID() == id)
            m_workspace.applyStampToPages(*id, *pages);
    });
    connect(m_delete, &QAction::triggered, &m_workspace, &Workspace::deleteSelectedStamp);

    connect(&workspace, &Workspace::pdfDocumentChanged, this, &StampActions::updateEnabled);
    connect(&workspace, &Workspace::showExportSplashChanged, this, &StampActions::updateEnabled);
    connect(&workspace.placements(), &PlacementModel::selectedStampIDChanged, this, &StampActions::updateEnabled);
    updateEnabled();
}

void StampActions::updateEnabled()
{
    const bool selected = m_workspace.pdfDocument() && m_workspace.selectedStampID() && !m_workspace.showExportSplash();
    const bool otherPages = selected && m_workspace.pdfDocument()->pageCount() > 1;
    m_applyToAll->setEnabled(otherPages);
    m_applyToPages->setEnabled(otherPages);
    m_delete->setEnabled(selected);
}

void StampActions::showContextMenu(const QUuid& stampID, const QPoint& globalPos)
{
    if (m_workspace.showExportSplash())
        return;
    m_workspace.setSelectedStampID(stampID);
    QMenu menu(m_window);
    menu.addAction(m_applyToAll);
    menu.addAction(m_applyToPages);
    menu.addSeparator();
    menu.addAction(m_delete);
    menu.exec(globalPos);
}

} // namespace markwell
