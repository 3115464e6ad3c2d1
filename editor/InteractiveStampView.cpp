// SPDX-License-Identifier: GPL-3.0-or-later
// One placement of the current page on the editor overlay.
#include "editor/InteractiveStampView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace markwell {

namespace {

const QColor kSystemBlue(0, 122, 255);

quint64 lastGesture = 0;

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
    return ++lastGesture;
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
    m_stamp = std::move(stamp);
    // The picture depends only on the bytes and the selection; a record that
    // only moved needs no repaint here (the new geometry brings its own).
    if (imageChanged)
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
    // Frames are whole pixels whenever the host or a drag set them.
    setGeometry(flipY(m_frame, parentHeight).toAlignedRect());
}

QPointF InteractiveStampView::toOwnSpace(const QPointF& widgetPos) const
{
    return flipY(widgetPos, height());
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
    setCursor(rectContainsPoint(resizeHandleRect(bounds()), ownPoint) ? Qt::CrossCursor : Qt::OpenHandCursor);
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
    if (onSelect)
        onSelect(m_stamp.id());
    const QPointF own = toOwnSpace(event->position());
    m_dragMode = rectContainsPoint(resizeHandleRect(bounds()), own) ? DragMode::Resize : DragMode::Move;
    m_initialMouseLocationInParent = toParentSpace(event->position());
    m_initialFrame = m_frame;
    m_gesture = newGesture();
    m_hadDragSteps = false;
    m_dragging = true;
    event->accept();
}

void InteractiveStampView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!onContextMenu) {
        event->ignore();
        return;
    }
    onContextMenu(m_stamp.id(), event->globalPos());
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
    const QPointF delta = toParentSpace(event->position()) - m_initialMouseLocationInParent;
    const QRectF proposed = proposedFrame(m_dragMode, m_initialFrame, delta, m_stamp.aspectRatio);
    const QRectF container(0, 0, parent->width(), parent->height());
    setFrameInParent(integralRect(constrainedFrame(proposed, container, m_stamp.aspectRatio)));
    m_hadDragSteps = true;
    update();
    if (onFrameChanged)
        onFrameChanged(m_stamp.id(), m_frame);
    event->accept();
}

void InteractiveStampView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    if (onFrameChanged)
        onFrameChanged(m_stamp.id(), m_frame);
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
    const QRectF widgetBounds = rect();
    const qreal dpr = devicePixelRatioF();
    const QImage& image = scaledImage((widgetBounds.size() * dpr).toSize(), dpr);
    if (!image.isNull())
        painter.drawImage(widgetBounds.topLeft(), image);

    painter.setRenderHint(QPainter::Antialiasing);
    QPen border(m_selected ? kSystemBlue : QColor::fromRgbF(1, 1, 1, 0.75));
    border.setWidthF(m_selected ? 2.0 : 1.0);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(widgetBounds.adjusted(0.5, 0.5, -0.5, -0.5));

    QPainterPath handle;
    handle.addRoundedRect(flipY(resizeHandleRect(bounds()), height()), 3, 3);
    painter.fillPath(handle, m_selected ? kSystemBlue : QColor::fromRgbF(1, 1, 1, 0.9));
}

} // namespace markwell
