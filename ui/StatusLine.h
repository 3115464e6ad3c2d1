// SPDX-License-Identifier: GPL-3.0-or-later
// The status line: the workspace's one message, always whole. It wraps at
// word boundaries (anywhere inside a word longer than a line, such as a
// path) and the toolbar gives it the lines it needs.
#pragma once

#include <QWidget>

namespace markwell {

class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColor(const QColor& color);

    // Lines the text takes at `width` logical pixels (0 without text), and
    // the height of one line.
    int lineCount(int width) const;
    int lineHeight() const;
    // Whether every line of the text fits the current size.
    bool showsWholeText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

} // namespace markwell
