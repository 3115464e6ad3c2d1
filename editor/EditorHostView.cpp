// SPDX-License-Identifier: GPL-3.0-or-later
// The editing surface: page view plus an overlay of stamp views.
#include "editor/EditorHostView.h"

#include "editor/EditorOverlayView.h"
#include "editor/InteractiveStampView.h"
#include "platform/PdfDocument.h"
#include "platform/StampLook.h"
#include "view/PdfPageView.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace markwell {

EditorHostView::EditorHostView(QWidget* parent)
    : QWidget(parent)
    , m_pdfView(new PdfPageView(this))
    , m_overlay(new EditorOverlayView(m_pdfView->viewport()))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pdfView);

    // The overlay follows the viewport, which changes size with the host and
    // whenever scroll bars come or go.
    m_overlay->setGeometry(m_pdfView->viewport()->rect());
    m_pdfView->viewport()->installEventFilter(this);
    // Keys reach the page view from whichever of its children has focus.
    m_pdfView->installEventFilter(this);

    connect(m_pdfView, &PdfPageView::pageChanged, this, &EditorHostView::pdfPageChanged);
    // Fires on zoom, scrolling and refits as well as page changes.
    connect(m_pdfView, &PdfPageView::viewGeometryChanged, this, &EditorHostView::syncStampViews);
}

EditorHostView::~EditorHostView()
{
    m_pdfView->viewport()->removeEventFilter(this);
    m_pdfView->removeEventFilter(this);
    disconnect(m_pdfView, nullptr, this, nullptr);
}

bool EditorHostView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pdfView->viewport() && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_pdfView->viewport()->rect());
        syncStampViews();
    }
    // Stamp views take their own presses; one that reaches the viewport was
    // on empty space.
    if (watched == m_pdfView->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_model && m_model->selectedStampID()) {
        emit stampSelected(std::nullopt);
    }
    if (watched == m_pdfView && event->type() == QEvent::KeyPress
        && moveSelectedStampByKey(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    // The key let go ends its gesture. Some X servers send a release and a
    // press for every repeat, flagged as repeats; only an unflagged release
    // is the finger leaving the key.
    if (watched == m_pdfView && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && key->key() == m_keyGestureKey)
            m_keyHeld = false;
    }
    if (watched == m_pdfView && event->type() == QEvent::FocusOut)
        m_keyHeld = false; // its release goes elsewhere
    // The menu key: the keys stay with the page view, so it brings up the
    // menu of the selected stamp shown there.
    if (watched == m_pdfView && event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard && m_model
        && m_model->selectedStampID()) {
        const QUuid id = *m_model->selectedStampID();
        if (const InteractiveStampView* view = m_stampViews.value(id);
            view && isSignalConnected(QMetaMethod::fromSignal(&EditorHostView::stampContextMenuRequested))) {
            emit stampContextMenuRequested(id, view->mapToGlobal(view->rect().center()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool EditorHostView::moveSelectedStampByKey(const QKeyEvent& event)
{
    if (!m_model || !m_model->selectedStampID() || !m_pdfView->currentPage())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers & ~Qt::ShiftModifier)
        return false;
    QPointF direction; // on screen, overlay space (y up)
    switch (event.key()) {
    case Qt::Key_Left:
        direction = { -1, 0 };
        break;
    case Qt::Key_Right:
        direction = { 1, 0 };
        break;
    case Qt::Key_Up:
        direction = { 0, 1 };
        break;
    case Qt::Key_Down:
        direction = { 0, -1 };
        break;
    default:
        return false;
    }
    const QUuid id = *m_model->selectedStampID();
    const InteractiveStampView* view = m_stampViews.value(id);
    // A selected stamp on another page is not moved blind: the keys turn
    // pages instead.
    if (!view)
        return false;
    const StampItem* stamp = m_model->findStamp(currentPageIndex(), id);
    if (!stamp)
        return false;
    if (view->isDraggingInteractively())
        return true;

    // The screen direction in page space. Pages turn by quarter turns only,
    // so the step lies on an axis and rounds to whole points exactly.
    const double distance = (modifiers & Qt::ShiftModifier) ? 10.0 : 1.0;
    const QPointF pageDirection
        = m_pdfView->convertPointToPage(direction) - m_pdfView->convertPointToPage(QPointF(0, 0));
    const double length = std::hypot(pageDirection.x(), pageDirection.y());
    if (!(length > 0))
        return true;
    const QPointF step(
        std::round(pageDirection.x() / length * distance), std::round(pageDirection.y() / length * distance));

    const QRectF from = shownFrame(*stamp).rect;
    const QRectF area = m_pdfView->convertRectToPage(QRectF(QPointF(0, 0), QSizeF(m_overlay->size())));
    const QRectF to = nudgedRect(from, step, area);
    if (to == from)
        return true;
    // One gesture from the press of a key to its release, however the
    // presses in between are flagged: not every X server marks each repeat.
    const bool continues = m_keyGesture != 0 && event.key() == m_keyGestureKey && (m_keyHeld || event.isAutoRepeat());
    if (!continues) {
        m_keyGesture = InteractiveStampView::newGesture();
        m_keyGestureKey = event.key();
    }
    m_keyHeld = true;
    reportGestureFrame(*stamp, { to, stamp->look.rotation });
    // The view moves at once, as under a drag.
    placeStampView(m_stampViews.value(id), *stamp);
    StampItem changed = *stamp;
    changed.rect = to;
    emit stampChanged(changed, StampRectChange { StampRectChange::Kind::Move, m_keyGesture });
    return true;
}

void EditorHostView::HeldFrames::answer(const Frame& stored)
{
    const qsizetype answered = frames.indexOf(stored);
    if (answered < 0)
        frames.clear();
    else
        frames.remove(0, answered);
}

void EditorHostView::reportGestureFrame(const StampItem& stored, const Frame& frame)
{
    if (!m_held.holds(stored.id())) {
        // Kept, not rebuilt: a drag starts this anew at every step.
        m_held.stamp = stored.id();
        m_held.frames.clear();
        m_held.frames.append({ stored.rect, stored.look.rotation });
    }
    // A release repeats its drag's last step; the model answers it once.
    if (m_held.frames.constLast() != frame)
        m_held.frames.append(frame);
}

EditorHostView::Frame EditorHostView::shownFrame(const StampItem& stamp) const
{
    return m_held.holds(stamp.id()) ? m_held.frames.constLast() : Frame { stamp.rect, stamp.look.rotation };
}

void EditorHostView::placeStampView(InteractiveStampView* view, const StampItem& stamp)
{
    if (stamp.id() == m_held.stamp)
        m_held.answer({ stamp.rect, stamp.look.rotation });
    const Frame shown = shownFrame(stamp);
    if (shown.angle == stamp.look.rotation) {
        view->setStamp(stamp);
    } else {
        // The record, turned as the gesture left it.
        StampItem turned = stamp;
        turned.look.rotation = shown.angle;
        view->setStamp(std::move(turned));
    }
    view->setPageOutline(m_pdfView->pageRectInView());
    // The view under the mouse has the frame the drag gave it already.
    if (!view->isDraggingInteractively())
        view->setFrameInParent(integralRect(m_pdfView->convertRectFromPage(shown.rect)));
}

void EditorHostView::setDocument(std::shared_ptr<PdfDocument> document)
{
    if (m_pdfView->document() == document)
        return;
    // The page view shows the first page itself and announces it.
    m_pdfView->setDocument(std::move(document));
    syncStampViews();
}

std::shared_ptr<PdfDocument> EditorHostView::document() const
{
    return m_pdfView->document();
}

void EditorHostView::setModel(const PlacementModel* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_held = {};
    if (model) {
        connect(model, &PlacementModel::stampChanged, this, &EditorHostView::updateStampView);
        connect(model, &PlacementModel::pageStampsChanged, this, &EditorHostView::pageStampsChanged);
        connect(model, &PlacementModel::stampsReset, this, &EditorHostView::syncStampViews);
        connect(model, &PlacementModel::selectedStampIDChanged, this, &EditorHostView::updateSelectionState);
    }
    syncStampViews();
}

const QList<StampItem>& EditorHostView::currentStamps() const
{
    static const QList<StampItem> none;
    return m_model ? m_model->stampsOnPage(currentPageIndex()) : none;
}

bool EditorHostView::isSelected(const QUuid& id) const
{
    return m_model && m_model->selectedStampID() == id;
}

void EditorHostView::pageStampsChanged(qint64 pageIndex)
{
    if (m_pdfView->currentPage() && pageIndex == currentPageIndex())
        syncStampViews();
}

void EditorHostView::updateStampView(const QUuid& id, qint64 pageIndex)
{
    InteractiveStampView* view = m_stampViews.value(id);
    if (!view || !m_pdfView->currentPage() || pageIndex != currentPageIndex())
        return;
    const StampItem* stamp = m_model->findStamp(pageIndex, id);
    if (!stamp)
        return;
    placeStampView(view, *stamp);
}

void EditorHostView::displayPage(qint64 index)
{
    const std::shared_ptr<PdfDocument> doc = m_pdfView->document();
    if (!doc || index < 0 || index >= doc->pageCount() || !doc->page(index))
        return;
    if (m_pdfView->currentPageIndex() == index)
        return;
    m_pdfView->goToPage(index);
    syncStampViews();
}

qint64 EditorHostView::currentPageIndex() const
{
    const std::optional<PdfPage> page = m_pdfView->currentPage();
    return page ? page->index : 0;
}

void EditorHostView::pdfPageChanged()
{
    syncStampViews();
    const std::optional<PdfPage> page = m_pdfView->currentPage();
    if (page && m_pdfView->document())
        emit pageChanged(page->index);
}

void EditorHostView::removeStampView(InteractiveStampView* view)
{
    // The view may be the one handling the current mouse event: it goes
    // later, and says nothing more meanwhile.
    disconnect(view, nullptr, this, nullptr);
    view->hide();
    view->deleteLater();
}

void EditorHostView::syncStampViews()
{
    if (!m_pdfView->currentPage()) {
        for (InteractiveStampView* view : std::as_const(m_stampViews))
            removeStampView(view);
        m_stampViews.clear();
        m_held = {};
        return;
    }
    const QList<StampItem>& stamps = currentStamps();

    for (auto it = m_stampViews.begin(); it != m_stampViews.end();) {
        const QUuid& id = it.key();
        const bool listed
            = std::any_of(stamps.cbegin(), stamps.cend(), [&id](const StampItem& s) { return s.id() == id; });
        if (listed) {
            ++it;
            continue;
        }
        if (id == m_held.stamp)
            m_held = {};
        removeStampView(it.value());
        it = m_stampViews.erase(it);
    }

    for (const StampItem& stamp : stamps) {
        InteractiveStampView* view = m_stampViews.value(stamp.id());
        if (!view) {
            view = new InteractiveStampView(stamp, m_overlay);
            connect(view, &InteractiveStampView::selectRequested, this,
                [this](const QUuid& id) { emit stampSelected(id); });
            connect(view, &InteractiveStampView::frameChanged, this, &EditorHostView::updateStampRect);
            connect(
                view, &InteractiveStampView::contextMenuRequested, this, &EditorHostView::stampContextMenuRequested);
            view->raise();
            view->show();
            m_stampViews.insert(stamp.id(), view);
        }
        view->setSelectedStamp(isSelected(stamp.id()));
        placeStampView(view, stamp);
    }
    updateSelectionState();
}

void EditorHostView::updateStampRect(const QUuid& stampID, const QRectF& frameInOverlay)
{
    if (!m_pdfView->currentPage() || !m_model)
        return;
    const InteractiveStampView* view = m_stampViews.value(stampID);
    // A click without a drag step moved nothing; storing the rounded frame
    // would only leave an empty step in the history.
    if (view && !view->isDraggingInteractively() && !view->hadDragSteps())
        return;
    const StampItem* stamp = m_model->findStamp(currentPageIndex(), stampID);
    if (!stamp)
        return;
    StampItem changed = *stamp;
    changed.rect = m_pdfView->convertRectToPage(frameInOverlay);
    StampRectChange change;
    if (view) {
        // Page and overlay space differ by a quarter turn at most, never by
        // a mirror: the angle means the same in both.
        changed.look.rotation = view->angle();
        switch (view->dragMode()) {
        case DragMode::Resize:
            change.kind = StampRectChange::Kind::Resize;
            break;
        case DragMode::Turn:
            change.kind = StampRectChange::Kind::Rotate;
            break;
        case DragMode::Move:
            change.kind = StampRectChange::Kind::Move;
            break;
        }
        change.gesture = view->gesture();
    }
    reportGestureFrame(*stamp, { changed.rect, normalizedAngle(changed.look.rotation) });
    emit stampChanged(changed, change);
}

void EditorHostView::updateSelectionState()
{
    for (auto it = m_stampViews.cbegin(); it != m_stampViews.cend(); ++it)
        it.value()->setSelectedStamp(isSelected(it.key()));
}

} // namespace markwell
