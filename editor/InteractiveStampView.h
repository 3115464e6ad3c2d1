// SPDX-License-Identifier: GPL-3.0-or-later
// One placement of the current page on the editor overlay: draws the stamp
// with its border and resize handle, and turns presses and drags into
// selection, moving and proportional resizing.
#pragma once

#include "document/StampItem.h"
#include "editor/StampGeometry.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace markwell {

class InteractiveStampView : public QWidget {
    Q_OBJECT
public:
    // Starts with an empty frame; the owner places it with setFrameInParent().
    explicit InteractiveStampView(StampItem stamp, QWidget* parent = nullptr);

    const StampItem& stamp() const { return m_stamp; }
    void setStamp(StampItem stamp);

    bool isSelectedStamp() const { return m_selected; }
    void setSelectedStamp(bool selected);

    // True from a left-button press until its release.
    bool isDraggingInteractively() const { return m_dragging; }
    // The current or last press: a number no other press in this process
    // has, what it does, and whether a drag step followed it.
    quint64 gesture() const { return m_gesture; }
    DragMode dragMode() const { return m_dragMode; }
    // A gesture number no press or key run of this process had before.
    static quint64 newGesture();
    bool hadDragSteps() const { return m_hadDragSteps; }

    // The frame in the parent's coordinates, y UP (overlay space): the
    // upright stamp before its turn. The widget covers the turned stamp's
    // bounding box and takes presses only inside the turned stamp.
    QRectF frameInParent() const { return m_frame; }
    // Degrees the stamp is shown turned by (clockwise): the stamp's own,
    // or during a turn drag the angle the drag gave it.
    double angle() const { return m_angle; }
    void setFrameInParent(const QRectF& frame);
    // Re-derives the widget geometry from the frame; the parent calls this
    // after its height changed, since the y-down geometry depends on it.
    void placeInParent();
    // The page's visible outline in the parent's coordinates (y up). A turn
    // with the handle keeps the turned stamp on it, as a turn by key does;
    // without an outline the turn is kept inside the parent like a drag.
    void setPageOutline(const QRectF& outline) { m_pageOutline = outline; }

signals:
    // On every left-button press, with the stamp's id.
    void selectRequested(const QUuid& id);
    // After every drag step and at every release, with the stamp's id and
    // frame (overlay space); angle() then tells the turn.
    void frameChanged(const QUuid& id, const QRectF& frame);
    // The user asked for the stamp's context menu (right click, menu key) at
    // a global position. Without a receiver the event goes to the parent.
    void contextMenuRequested(const QUuid& id, const QPoint& globalPos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The upright stamp's own bounds in y-up coordinates.
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
    // A widget position (y down) in the upright stamp's own and in parent
    // y-up coordinates.
    QPointF toOwnSpace(const QPointF& widgetPos) const;
    QPointF toParentSpace(const QPointF& widgetPos) const;
    void updateCursor(const QPointF& ownPoint);
    void updateMask();
    // The stamp's transform from its own y-up coordinates to widget (y-down)
    // coordinates.
    QTransform ownToWidget() const;
    const QImage& scaledImage(const QSize& deviceSize, qreal dpr);

    StampItem m_stamp;
    bool m_selected = false;
    bool m_dragging = false;
    quint64 m_gesture = 0;
    bool m_hadDragSteps = false;
    DragMode m_dragMode = DragMode::Move;
    QPointF m_initialMouseLocationInParent;
    QRectF m_initialFrame;
    QRectF m_frame;
    double m_angle = 0;
    double m_initialAngle = 0;
    QRectF m_pageOutline;

    // Decoded image of m_decodedFrom (shares its bytes with the stamp's
    // imageData while they match), and that image scaled for the screen.
    QByteArray m_decodedFrom;
    QImage m_decoded;
    bool m_decodedValid = false;
    QImage m_scaled;
};

} // namespace markwell
