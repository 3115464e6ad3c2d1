// SPDX-License-Identifier: GPL-3.0-or-later
// A one-line label that cuts off what does not fit instead of growing; the
// whole text is its tooltip only while it is cut off.
#pragma once

#include <QWidget>

namespace markwell {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // Where the text sits in the label's rectangle (default: right, centred).
    void setAlignment(Qt::Alignment alignment);
    void setColor(const QColor& color);

    // What is painted at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignRight | Qt::AlignVCenter;
    QColor m_color;
};

} // namespace markwell
