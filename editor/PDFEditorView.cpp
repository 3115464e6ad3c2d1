// SPDX-License-Identifier: GPL-3.0-or-later
// Ties the editor canvas to the workspace.
#include "editor/PDFEditorView.h"

#include "editor/EditorHostView.h"
#include "model/Workspace.h"
#include "view/PdfPageView.h"

#include <QVBoxLayout>

namespace markwell {

namespace {

// Runs `call` on the workspace after the current event, in queue order;
// dropped when the workspace is gone by then.
template <typename Call> void queue(const QPointer<Workspace>& ws, Call call)
{
    if (ws)
        QMetaObject::invokeMethod(
            ws,
            [ws, call] {
                if (ws)
                    call(*ws);
            },
            Qt::QueuedConnection);
}

} // namespace

PDFEditorView::PDFEditorView(Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_host(new EditorHostView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);

    const QPointer<Workspace> ws(&workspace);
    // A report still queued when another document opens is about the old
    // one; the new document must not chase its page. Nor may it undo a page
    // the workspace was given after it (a thumbnail clicked, a page number
    // typed): the host follows that page instead. Reports queued together
    // hand on the page the host shows when they run, the newest.
    connect(&workspace.placements(), &PlacementModel::currentPageIndexChanged, this, [this] { ++m_pageChanges; });
    connect(m_host, &EditorHostView::pageChanged, this, [this, ws] {
        const std::weak_ptr<PdfDocument> shown = m_host->document();
        queue(ws, [self = QPointer<PDFEditorView>(this), shown, seen = m_pageChanges](Workspace& w) {
            if (!self || w.pdfDocument() != shown.lock() || self->m_pageChanges != seen)
                return;
            if (const qint64 index = self->m_host->pdfView()->currentPageIndex(); index >= 0)
                w.setCurrentPageIndex(index);
        });
    });
    // Only id, page, rectangle and angle travel: the workspace finds the
    // placement when the call runs, so a placement deleted meanwhile is not
    // brought back and a look changed meanwhile keeps its other values.
    connect(m_host, &EditorHostView::stampChanged, this, [ws](const StampItem& changed, StampRectChange change) {
        queue(ws,
            [id = changed.id(), page = changed.pageIndex, rect = changed.rect, angle = changed.look.rotation, change](
                Workspace& w) {
                const StampItem* stamp = w.placements().findStamp(page, id);
                if (!stamp)
                    return;
                StampLook look = stamp->look;
                look.rotation = angle;
                w.changeStamp(id, page, rect, look, change);
            });
    });
    connect(m_host, &EditorHostView::stampSelected, this,
        [ws](const std::optional<QUuid>& id) { queue(ws, [id](Workspace& w) { w.setSelectedStampID(id); }); });

    connect(m_host, &EditorHostView::stampContextMenuRequested, this, [this](const QUuid& id, const QPoint& globalPos) {
        // Later: the menu must not open inside the event that asked for it.
        QMetaObject::invokeMethod(
            this, [this, id, globalPos] { emit stampContextMenuRequested(id, globalPos); }, Qt::QueuedConnection);
    });

    m_host->setModel(&workspace.placements());
    connect(&workspace, &Workspace::pdfDocumentChanged, this, &PDFEditorView::scheduleUpdate);
    connect(&workspace.placements(), &PlacementModel::currentPageIndexChanged, this, &PDFEditorView::scheduleUpdate);
    updateHost();
}

PDFEditorView::~PDFEditorView()
{
    m_host->setModel(nullptr);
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
    m_host->displayPage(m_workspace->currentPageIndex());
}

} // namespace markwell
