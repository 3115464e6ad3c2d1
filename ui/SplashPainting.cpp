// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SplashPainting.h"

#include "ui/Appearance.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace markwell {

// The blur comes from rendering the source through a QGraphicsBlurEffect, in a scene local to this
// call, into a transparent image of the same size; any blur spreading past the edges is cut off.
QImage blurred(const QImage& source, qreal radius)
{
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(source));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The source and target rectangles are equal, so there is no scaling.
    scene.render(
        &painter, QRectF(0, 0, source.width(), source.height()), QRectF(0, 0, source.width(), source.height()));
    return result;
}

void drawBlurredShape(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, qreal dpr)
{
    // Example: radius 8 gives a margin of 18 on each side of the shape's bounds, which leaves room
    // for the blur.
    const qreal margin = radius * 2 + 2;
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    // The image is in device pixels; the painter's scale and translation map the shape's logical
    // coordinates into it.
    QImage image((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        p.fillPath(shape, color);
    }
    // The radius is scaled too, since the image is in device pixels. The ratio set afterwards
    // makes drawImage place the result at logical size at the area's corner.
    QImage soft = blurred(image, radius * dpr);
    soft.setDevicePixelRatio(dpr);
    painter.drawImage(area.topLeft(), soft);
}

QPixmap iconPixmap(int size, qreal dpr)
{
    QSvgRenderer renderer(applicationIconPath());
    // Example: size 64 at dpr 2 makes a 128×128 pixmap. An icon twice as wide as tall fits as
    // 128×64 and is drawn at y 32.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF fitted = renderer.defaultSize().scaled(pixmap.size(), Qt::KeepAspectRatio);
    renderer.render(&painter,
        QRectF(QPointF((pixmap.width() - fitted.width()) / 2, (pixmap.height() - fitted.height()) / 2), fitted));
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace markwell
