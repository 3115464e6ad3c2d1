// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ToolbarLayout.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace markwell {

namespace {

// Narrower than this beside the buttons, the status takes its own row.
constexpr int kMinStatusBeside = 300;
// Lines the status line always has room for, so that messages of ordinary
// length never move the page below; a longer one gets more.
constexpr int kReservedLines = 2;

} // namespace

ToolbarPlan planToolbar(const QList<QSize>& buttons, int spacing, int width,
    const std::function<int(int width)>& statusLines, int lineHeight)
{
    ToolbarPlan plan;
    // Clamping the width to at least 1 means a zero or negative width from the parent still gives
    // a plan; with width 1 each button after the first wraps onto a row of its own.
    width = std::max(width, 1);
    int x = 0;
    int rowTop = 0;
    int rowHeight = 0;
    int rowStart = 0; // index of the first button of the last row
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const QSize size = buttons[i];
        // A row wraps only when it already holds a button (x > 0), so a button wider than the
        // whole width still gets placed at the row's start. Example: width 200, spacing 6, three
        // buttons 80 wide: they go at x 0 and 86, then 172 + 80 = 252 > 200 puts the third at x 0
        // of a new row.
        if (x > 0 && x + size.width() > width) {
            rowTop += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
            rowStart = int(i);
        }
        plan.buttons.append(QRect(QPoint(x, rowTop), size));
        // After the loop, x is the right edge of the last row plus one spacing, and this becomes
        // the status line's left edge; with no buttons it stays 0 and the status may start at the
        // left edge.
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    const int reserved = kReservedLines * lineHeight;
    const int besideLeft = x;
    const int besideWidth = width - besideLeft;
    // Example: width 900 and the last row ending at x 520 leave 380 pixels, which is at least 300,
    // so the status goes beside the buttons if statusLines(380) is at most 2; otherwise it falls
    // through to a row of its own.
    if (besideWidth >= kMinStatusBeside && statusLines(besideWidth) <= kReservedLines) {
        // Only the last row, from rowStart on, is pushed down. Example: buttons 28 high and
        // lineHeight 18 give reserved 36, a shift of 4, and a row 36 high.
        if (reserved > rowHeight) {
            // The row grows to the status line's lines; its buttons stay centred.
            const int shift = (reserved - rowHeight) / 2;
            for (qsizetype i = rowStart; i < plan.buttons.size(); ++i)
                plan.buttons[i].translate(0, shift);
            rowHeight = reserved;
        }
        plan.status = QRect(besideLeft, rowTop, besideWidth, rowHeight);
        plan.height = rowTop + rowHeight;
        return plan;
    }
    // With no buttons the status starts at the top; otherwise it starts half a spacing below the
    // last row.
    const int statusTop = buttons.isEmpty() ? 0 : rowTop + rowHeight + spacing / 2;
    // The reserved two lines are a floor, so a message needing three lines of 18 gets 54 pixels,
    // while a one-line message still gets 36.
    const int textHeight = std::max(reserved, statusLines(width) * lineHeight);
    plan.status = QRect(0, statusTop, width, textHeight);
    plan.height = statusTop + textHeight;
    return plan;
}

ToolbarLayout::ToolbarLayout(QWidget* parent)
    : QLayout(parent)
{
}

ToolbarLayout::~ToolbarLayout()
{
    // The layout owns its items. Deleting a QWidgetItem leaves its widget alone, so the widgets
    // stay with their parent widget.
    qDeleteAll(m_buttons);
    delete m_status;
}

void ToolbarLayout::setStatusWidget(QWidget* status, std::function<int(int)> lines, std::function<int()> lineHeight)
{
    // addChildWidget makes the status widget a child of the layout's parent widget before a new
    // item wraps it. Any earlier status item is deleted and replaced.
    addChildWidget(status);
    delete m_status;
    m_status = new QWidgetItem(status);
    m_statusLines = std::move(lines);
    m_lineHeight = std::move(lineHeight);
    invalidate();
}

void ToolbarLayout::addItem(QLayoutItem* item)
{
    m_buttons.append(item);
}

int ToolbarLayout::count() const
{
    // The status item, when set, always has the index after the last button, and itemAt and takeAt
    // use the same numbering.
    return int(m_buttons.size()) + (m_status ? 1 : 0);
}

QLayoutItem* ToolbarLayout::itemAt(int index) const
{
    if (index >= 0 && index < m_buttons.size())
        return m_buttons[index];
    if (index == m_buttons.size())
        return m_status;
    return nullptr;
}

QLayoutItem* ToolbarLayout::takeAt(int index)
{
    if (index >= 0 && index < m_buttons.size())
        return m_buttons.takeAt(index);
    if (index == m_buttons.size() && m_status)
        return std::exchange(m_status, nullptr);
    return nullptr;
}

QList<QSize> ToolbarLayout::buttonSizes() const
{
    QList<QSize> sizes;
    for (QLayoutItem* item : m_buttons)
        sizes.append(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    return sizes;
}

ToolbarPlan ToolbarLayout::plan(int width) const
{
    // Without the two functions, the status reports 0 lines and the line height is taken as 0. It
    // then goes beside the buttons whenever 300 pixels are left, and no height is reserved for it.
    const auto noLines = [](int) { return 0; };
    return planToolbar(
        buttonSizes(), spacing(), width, m_statusLines ? m_statusLines : noLines, m_lineHeight ? m_lineHeight() : 0);
}

int ToolbarLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The margins come off the width before planning and go back onto the height, the same way
    // setGeometry places the items, so the height asked for matches what gets placed.
    return plan(width - m.left() - m.right()).height + m.top() + m.bottom();
}

QSize ToolbarLayout::sizeHint() const
{
    // Everything on one row, the status line whole beside the buttons.
    int width = 0;
    int height = 0;
    for (const QSize& size : buttonSizes()) {
        // Every button adds its width plus one spacing, and the status adds its own preferred
        // width on top.
        width += size.width() + spacing();
        height = std::max(height, size.height());
    }
    if (m_status)
        width += m_status->sizeHint().width();
    const QMargins m = contentsMargins();
    return QSize(width, height) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ToolbarLayout::minimumSize() const
{
    // As narrow as the widest button; the height at a width is
    // heightForWidth's, which the surrounding layout asks.
    int width = 0;
    int height = 0;
    for (const QSize& size : buttonSizes()) {
        width = std::max(width, size.width());
        height = std::max(height, size.height());
    }
    const QMargins m = contentsMargins();
    return { width + m.left() + m.right(), height + m.top() + m.bottom() };
}

void ToolbarLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Planning at the area's width repeats the plan heightForWidth made for the same width, so the
    // placed items fill the height the parent gave.
    const ToolbarPlan placed = plan(area.width());
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setGeometry(placed.buttons[i].translated(area.topLeft()));
    if (m_status)
        m_status->setGeometry(placed.status.translated(area.topLeft()));
}

} // namespace markwell
