// SPDX-License-Identifier: GPL-3.0-or-later
// Ties the editor canvas to the workspace.
#include "editor/PDFEditorView.h"

#include "editor/EditorHostView.h"
#include "ui/Workspace.h"

#include <QVBoxLayout>

namespace markwell {

PDFEditorView::PDFEditorView(Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_host(new EditorHostView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);

    // Each write runs after the event that reported it, in reporting order.
    // Writes meant for a workspace that is gone are dropped.
    const QPointer<Workspace> ws(&workspace);
    m_host->onPageChanged = [ws](qint64 index) {
        if (ws)
            QMetaObject::invokeMethod(
                ws, [ws, index] { ws->setCurrentPageIndex(index); }, Qt::QueuedConnection);
    };
    m_host->onStampChanged = [ws](const StampItem& changed) {
        if (!ws)
            return;
        QMetaObject::invokeMethod(
            ws,
            [ws, changed] {
                // Read the map only now, so it includes every earlier write;
                // a placement deleted meanwhile is not brought back.
                StampPageMap map = ws->stampsByPage();
                if (updateStamp(map, changed))
                    ws->setStampsByPage(std::move(map));
            },
            Qt::QueuedConnection);
    };
    m_host->onStampSelected = [ws](std::optional<QUuid> id) {
        if (ws)
            QMetaObject::invokeMethod(
                ws, [ws, id] { ws->setSelectedStampID(id); }, Qt::QueuedConnection);
    };

    connect(&workspace, &Workspace::changed, this, &PDFEditorView::scheduleUpdate);
    updateHost();
}

PDFEditorView::~PDFEditorView()
{
    // The host's callbacks must not outlive the view that installed them.
    m_host->onPageChanged = nullptr;
    m_host->onStampChanged = nullptr;
    m_host->onStampSelected = nullptr;
}

void PDFEditorView::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updatePending = false;
            updateHost();
        },
        Qt::QueuedConnection);
}

void PDFEditorView::updateHost()
{
    if (!m_workspace)
        return;
    m_host->setDocument(m_workspace->pdfDocument());
    m_host->setStampsByPage(m_workspace->stampsByPage());
    m_host->setSelectedStampID(m_workspace->selectedStampID());
    m_host->displayPage(m_workspace->currentPageIndex());
}

} // namespace markwell
