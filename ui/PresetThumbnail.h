// SPDX-License-Identifier: GPL-3.0-or-later
// The picture box of a library entry's row, tile or preview.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace markwell {

// The picture box of a row or tile: the image scaled to fit, or the "photo"
// symbol when there is none, on a rounded dimmed background.
class PresetThumbnail : public QWidget {
    Q_OBJECT
public:
    // `inset` is the space around the picture; `radius` the corner radius;
    // `symbolSize` the side of the fallback symbol.
    PresetThumbnail(const std::optional<QImage>& image, int inset, qreal radius, int symbolSize, double backgroundAlpha,
        QWidget* parent = nullptr);

    bool showsFallback() const { return m_image.isNull(); }
    // The picture shown, reduced as it is kept.
    const QImage& image() const { return m_image; }
    // A new picture for the same entry (its file was drawn again).
    void setImage(const std::optional<QImage>& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image; // already reduced to at most twice the box it was made for
    QPixmap m_scaled; // m_image fitted into the current box
    int m_inset;
    qreal m_radius;
    int m_symbolSize;
    double m_backgroundAlpha;
};

} // namespace markwell
