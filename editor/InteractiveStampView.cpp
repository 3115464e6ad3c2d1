// SPDX-License-Identifier: GPL-3.0-or-later
// One placement of the current page on the editor overlay.
#include "editor/InteractiveStampView.h"

#include "model/PlacementModel.h"

#include <QContextMenuEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>

namespace markwell {

namespace {

const QColor kSystemBlue(0, 122, 255);

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // Copies of one record share their bytes; only unrelated buffers need a
    // byte-wise comparison.
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    return a == b;
}

} // namespace

quint64 InteractiveStampView::newGesture()
{
    return newStampGesture();
}

InteractiveStampView::InteractiveStampView(StampItem stamp, QWidget* parent)
    : QWidget(parent)
    , m_stamp(std::move(stamp))
{
    setMouseTracking(true);
    // The page view beneath keeps the keys: a press here gives the focus
    // to it, the nearest parent taking click focus, so arrows and Delete
    // still act after this view is gone (deleted, undone, another page).
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
    setGeometry(0, 0, 0, 0);
}

void InteractiveStampView::setStamp(StampItem stamp)
{
    const bool imageChanged = !sameBytes(stamp.imageData, m_stamp.imageData);
    const bool inkChanged = stamp.look.opacity != m_stamp.look.opacity || stamp.look.blend != m_stamp.look.blend;
    m_stamp = std::move(stamp);
    // A drag keeps the angle it gave the view, as it keeps the frame.
    if (!m_dragging && m_angle != m_stamp.look.rotation) {
        m_angle = m_stamp.look.rotation;
        placeInParent();
        update();
    }
    // The picture depends only on the bytes, the look and the selection; a
    // record that only moved needs no repaint here (the new geometry brings
    // its own).
    if (imageChanged || inkChanged)
        update();
}

void InteractiveStampView::setSelectedStamp(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void InteractiveStampView::setFrameInParent(const QRectF& frame)
{
    m_frame = frame;
    placeInParent();
}

void InteractiveStampView::placeInParent()
{
    const double parentHeight = parentWidget() ? parentWidget()->height() : 0.0;
    // Frames are whole pixels whenever the host or a drag set them; a
    // turned one covers whole pixels around its bounding box.
    setGeometry(flipY(integralRect(turnedBounds(m_frame, m_angle)), parentHeight).toAlignedRect());
    updateMask();
}

QTransform InteractiveStampView::ownToWidget() const
{
    const double parentHeight = parentWidget() ? parentWidget()->height() : 0.0;
    const QTransform toParent
        = QTransform::fromTranslate(m_frame.x(), m_frame.y()) * turnAbout(m_frame.center(), m_angle);
    // Parent y up to parent y down, then into this widget.
    return toParent * flipYTransform(parentHeight) * QTransform::fromTranslate(-x(), -y());
}

void InteractiveStampView::updateMask()
{
    const auto [c, s] = exactCosSin(m_angle);
    if (c * s == 0) {
        // Upright or sideways: the widget is the stamp.
        clearMask();
        return;
    }
    // Presses beside a tilted stamp go to what lies beneath; the mask is a
    // little wider than the stamp so that its smoothed border is not cut.
    const QRectF grown = bounds().adjusted(-1.5, -1.5, 1.5, 1.5);
    const QTransform map = ownToWidget();
    QPolygonF polygon;
    for (const QPointF& corner : turnedCorners(grown, 0))
        polygon << map.map(corner);
    setMask(QRegion(polygon.toPolygon()));
}

QPointF InteractiveStampView::toOwnSpace(const QPointF& widgetPos) const
{
    return ownToWidget().inverted().map(widgetPos);
}

QPointF InteractiveStampView::toParentSpace(const QPointF& widgetPos) const
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return {};
    return flipY(widgetPos + QPointF(pos()), parent->height());
}

void InteractiveStampView::updateCursor(const QPointF& ownPoint)
{
    if (rectContainsPoint(resizeHandleRect(bounds()), ownPoint))
        setCursor(Qt::CrossCursor);
    else if (m_selected && turnHandleContains(bounds(), ownPoint))
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::OpenHandCursor);
}

bool InteractiveStampView::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        updateCursor(toOwnSpace(static_cast<QEnterEvent*>(event)->position()));
    return QWidget::event(event);
}

void InteractiveStampView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    emit selectRequested(m_stamp.id());
    const QPointF own = toOwnSpace(event->position());
    // The turn handle is there only on the selected stamp, and the resize
    // handle wins where they meet on a small stamp.
    if (rectContainsPoint(resizeHandleRect(bounds()), own))
        m_dragMode = DragMode::Resize;
    else if (m_selected && turnHandleContains(bounds(), own))
        m_dragMode = DragMode::Turn;
    else
        m_dragMode = DragMode::Move;
    m_initialMouseLocationInParent = toParentSpace(event->position());
    m_initialFrame = m_frame;
    m_initialAngle = m_angle;
    m_gesture = newGesture();
    m_hadDragSteps = false;
    m_dragging = true;
    event->accept();
}

void InteractiveStampView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&InteractiveStampView::contextMenuRequested))) {
        event->ignore();
        return;
    }
    emit contextMenuRequested(m_stamp.id(), event->globalPos());
    event->accept();
}

void InteractiveStampView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        updateCursor(toOwnSpace(event->position()));
        event->accept();
        return;
    }
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Each step starts again from the press, so rounding never accumulates.
    const QPointF mouse = toParentSpace(event->position());
    const QPointF delta = mouse - m_initialMouseLocationInParent;
    if (m_dragMode == DragMode::Turn)
        m_angle = draggedAngle(m_initialFrame.center(), m_initialMouseLocationInParent, mouse, m_initialAngle,
            event->modifiers() & Qt::ShiftModifier);
    if (m_dragMode == DragMode::Turn && !m_pageOutline.isEmpty()) {
        // As a turn by key: on the page, but a stamp the user put partly
        // beside it may keep reaching as far. Not rounded outward, which
        // could push the turned box a pixel over the edge.
        const QRectF area = m_pageOutline.united(turnedBounds(m_initialFrame, m_initialAngle));
        setFrameInParent(turnedRectInside(m_initialFrame, m_angle, area));
    } else {
        const QRectF proposed = proposedTurnedFrame(m_dragMode, m_initialFrame, m_angle, delta, m_stamp.aspectRatio);
        const QRectF container(0, 0, parent->width(), parent->height());
        setFrameInParent(integralRect(constrainedTurnedFrame(proposed, m_angle, container, m_stamp.aspectRatio)));
    }
    m_hadDragSteps = true;
    update();
    emit frameChanged(m_stamp.id(), m_frame);
    event->accept();
}

void InteractiveStampView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    emit frameChanged(m_stamp.id(), m_frame);
    event->accept();
}

void InteractiveStampView::resizeEvent(QResizeEvent*)
{
    m_scaled = QImage();
}

const QImage& InteractiveStampView::scaledImage(const QSize& deviceSize, qreal dpr)
{
    if (!m_decodedValid || !sameBytes(m_decodedFrom, m_stamp.imageData)) {
        m_decodedFrom = m_stamp.imageData;
        m_decoded = m_stamp.image();
        m_decodedValid = true;
        m_scaled = QImage();
    }
    if (!m_decoded.isNull() && (m_scaled.isNull() || m_scaled.size() != deviceSize)) {
        m_scaled = m_decoded.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(dpr);
    }
    return m_scaled;
}

void InteractiveStampView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The stamp's own coordinates with y down, so the image is upright.
    const double h = m_frame.height();
    const QTransform own = flipYTransform(h) * ownToWidget();
    painter.setTransform(own);
    const QRectF widgetBounds(QPointF(0, 0), m_frame.size());
    const qreal dpr = devicePixelRatioF();
    const QImage& image = scaledImage((widgetBounds.size() * dpr).toSize(), dpr);
    if (!image.isNull()) {
        // Drawn as the copy will be: faded, and multiplied with the page.
        painter.save();
        painter.setOpacity(clampedOpacity(m_stamp.look.opacity));
        if (m_stamp.look.blend == StampBlend::Multiply)
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        if (own.type() <= QTransform::TxTranslate) {
            painter.drawImage(widgetBounds.topLeft(), image);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(widgetBounds, image);
        }
        painter.restore();
    }

    painter.setRenderHint(QPainter::Antialiasing);
    QPen border(m_selected ? kSystemBlue : QColor::fromRgbF(1, 1, 1, 0.75));
    border.setWidthF(m_selected ? 2.0 : 1.0);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(widgetBounds.adjusted(0.5, 0.5, -0.5, -0.5));

    QPainterPath handle;
    handle.addRoundedRect(flipY(resizeHandleRect(bounds()), h), 3, 3);
    painter.fillPath(handle, m_selected ? kSystemBlue : QColor::fromRgbF(1, 1, 1, 0.9));

    if (m_selected) {
        const QPointF knob = flipY(turnHandleCentre(bounds()), h);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(kSystemBlue);
        painter.drawEllipse(knob, kTurnHandleRadius - 1, kTurnHandleRadius - 1);
    }
}

} // namespace markwell
