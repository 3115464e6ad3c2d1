// SPDX-License-Identifier: GPL-3.0-or-later
// The picture box of a library entry.
#include "ui/PresetThumbnail.h"

#include "ui/Appearance.h"

#include <QPainter>
#include <QPainterPath>

namespace markwell {

namespace {

// Builds the rounded outline that paintEvent uses as its clip; the same radius on both axes gives
// circular corners.
QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

PresetThumbnail::PresetThumbnail(const std::optional<QImage>& image, int inset, qreal radius, int symbolSize,
    double backgroundAlpha, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset)
    , m_radius(radius)
    , m_symbolSize(symbolSize)
    , m_backgroundAlpha(backgroundAlpha)
{
    // Clicks pass through to the row or tile beneath, whose own press and release handlers do the
    // selecting.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setImage(image);
}

void PresetThumbnail::setImage(const std::optional<QImage>& image)
{
    // Both are cleared first, so an empty optional or a null image leaves m_image null and
    // paintEvent draws the photo symbol, and the fitted pixmap is rebuilt from the new picture.
    m_image = QImage();
    m_scaled = QPixmap();
    if (image && !image->isNull()) {
        // Big stamps are reduced once; the box never needs more pixels.
        const QSize limit(320, 320);
        // Example: a 1000×500 image is kept as 320×160; a 200×300 one is kept unchanged.
        m_image = image->width() > limit.width() || image->height() > limit.height()
            ? image->scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : *image;
    }
    update();
}

void PresetThumbnail::resizeEvent(QResizeEvent*)
{
    // The fitted pixmap depends on the box size, so it is dropped here and rebuilt on the next
    // paint.
    m_scaled = QPixmap();
}

void PresetThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedPath(rect(), m_radius));
    painter.fillRect(rect(), blackAt(m_backgroundAlpha));
    const QRect box = rect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
    const qreal dpr = devicePixelRatioF();
    if (m_image.isNull()) {
        const QPixmap symbol = symbolPixmap(QStringLiteral("photo"), m_symbolSize, secondaryColor(palette()), dpr);
        const QSize size = symbol.deviceIndependentSize().toSize();
        painter.drawPixmap(
            QRect(QPoint(box.center().x() - size.width() / 2 + 1, box.center().y() - size.height() / 2 + 1), size),
            symbol);
        return;
    }
    // Fitted once per size, in device pixels: a 56×56 row box with inset 6 leaves 44×44, which at
    // ratio 2 fits the image into 88×88, and the pixmap's ratio draws it back as 44×44. An empty
    // box leaves the pixmap null, and nothing is drawn.
    if (m_scaled.isNull() && !box.isEmpty()) {
        m_scaled = QPixmap::fromImage(m_image.scaled(box.size() * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    const QSizeF size = m_scaled.deviceIndependentSize();
    // Centres the picture: a 44×22 pixmap in a 44×44 box at (6, 6) is drawn at (6, 17).
    const QPointF origin(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2);
    painter.drawPixmap(origin, m_scaled);
}

} // namespace markwell
