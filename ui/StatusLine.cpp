// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusLine.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace markwell {

namespace {

// One option for both counting and painting, so the lines lineCount() reports are the lines
// paintEvent() draws; a word longer than the width, such as a path, is broken inside itself
// instead of overflowing.
QTextOption wrapping(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent)
{
    // Width is ignored as a size request, so the text never widens the toolbar; the layout gives a
    // width and asks heightForWidth() for the height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusLine::setText(const QString& text)
{
    // Line breaks of a message are spaces here; the width decides the lines.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Compared after newlines become spaces, so "a\nb" following "a b" counts as no change and
    // skips the relayout.
    if (oneLine == m_text)
        return;
    m_text = oneLine;
    // The line count may change with the text, so the layout must ask for the height again before
    // the repaint.
    updateGeometry();
    update();
}

void StatusLine::setColor(const QColor& color)
{
    m_color = color;
    update();
}

int StatusLine::lineCount(int width) const
{
    if (m_text.isEmpty())
        return 0;
    QTextLayout layout(m_text, font());
    layout.setTextOption(wrapping(Qt::AlignLeft));
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line gets the whole width; the floor of 1 keeps a zero or negative width from
        // stalling the layout.
        line.setLineWidth(std::max(1, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

int StatusLine::lineHeight() const
{
    return fontMetrics().height();
}

int StatusLine::heightForWidth(int width) const
{
    // At least one line, so an empty message still holds its row: 3 lines of 16 px give 48, no
    // text gives 16.
    return std::max(1, lineCount(width)) * lineHeight();
}

bool StatusLine::showsWholeText() const
{
    return lineCount(width()) * lineHeight() <= height();
}

QSize StatusLine::sizeHint() const
{
    // Preferred size is the whole text on a single line.
    return { fontMetrics().horizontalAdvance(m_text), lineHeight() };
}

QSize StatusLine::minimumSizeHint() const
{
    return { 0, lineHeight() };
}

void StatusLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes both the line height and where lines break.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

// Right-aligned, as the line ends at the toolbar's right edge; the lines sit
// together in the middle of the height they were given.
void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const int textHeight = lineCount(width()) * lineHeight();
    // Centred vertically: height 60 and text 32 give a top of 14; text taller than the widget
    // starts at 0 and is cut at the bottom.
    const QRectF area(0, std::max(0, (height() - textHeight) / 2), width(), textHeight);
    painter.drawText(area, m_text, wrapping(Qt::AlignRight | Qt::AlignTop));
}

} // namespace markwell
