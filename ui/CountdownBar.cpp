// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CountdownBar.h"

#include "ui/Appearance.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace markwell {

// The bar only displays the countdown, so clicks on it go through to whatever lies beneath.
CountdownBar::CountdownBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CountdownBar::setProgress(double progress)
{
    // Clamping before the comparison means 1.3 and 1.0 count as the same value, so no repaint is
    // scheduled when the clamped value has not changed.
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void CountdownBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;

    QPainterPath trackPath;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays crisp; the
    // radius shrinks by the same amount to stay concentric.
    trackPath.addRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.fillPath(trackPath, whiteAt(0.16));
    painter.setPen(QPen(whiteAt(0.18), 1));
    painter.drawPath(trackPath);

    // The fill is proportional to progress: 0.5 on a 360-wide track gives 180. At 0 only the empty
    // track is drawn.
    const qreal fillWidth = std::max(0.0, track.width() * m_progress);
    if (fillWidth <= 0)
        return;
    const QRectF fill(0, 0, fillWidth, track.height());
    QPainterPath fillPath;
    // The horizontal radius is capped at half the fill width, so a fill only 6 wide still makes a
    // valid rounded shape.
    fillPath.addRoundedRect(fill, std::min(radius, fillWidth / 2), radius);
    painter.save();
    painter.setClipPath(fillPath);
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    gradient.setColorAt(0.0, QColor::fromRgbF(0.96, 0.55, 0.22));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.96, 0.29, 0.46));
    gradient.setColorAt(1.0, QColor::fromRgbF(0.31, 0.84, 0.95));
    painter.fillRect(fill, gradient);
    // The knob sits 4 inside the fill's trailing end and is cut with the fill.
    const qreal knob = 10;
    // The knob's right edge is 4 inside the fill's end and it is centred vertically: a 180-by-18
    // fill puts it at x 166…176, y 4…14. On a fill narrower than 14, the clip cuts off its left
    // part.
    const QRectF knobRect(fill.right() - 4 - knob, fill.center().y() - knob / 2, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.95));
    painter.drawEllipse(knobRect);
    painter.restore();
}

} // namespace markwell
