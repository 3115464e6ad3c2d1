// SPDX-License-Identifier: GPL-3.0-or-later
// The toolbar's arrangement: buttons left to right, onto further rows when
// the window is narrow, and the status line where its whole text fits.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <functional>

namespace markwell {

struct ToolbarPlan {
    QList<QRect> buttons; // in the order given
    QRect status;
    int height = 0; // of everything placed
};

// Lays out `buttons` (their sizes kept) from the left in rows `width` wide,
// `spacing` apart, each row as high as its highest button. The status line
// has room for two lines (`lineHeight` each) wherever it goes, so messages
// of ordinary length never move what is below: beside the buttons of the
// last row when at least 300 pixels are left there and its text fits them
// in two lines (`statusLines` tells the lines at a width); otherwise on a
// row of its own below, across the whole width, with as many lines as it
// needs. Positions are relative to the top-left corner of the area.
ToolbarPlan planToolbar(const QList<QSize>& buttons, int spacing, int width,
    const std::function<int(int width)>& statusLines, int lineHeight);

// A QLayout that places its button items and its one status item by
// planToolbar(); its height follows the width.
class ToolbarLayout : public QLayout {
    Q_OBJECT
public:
    explicit ToolbarLayout(QWidget* parent = nullptr);
    ~ToolbarLayout() override;

    // The status line: a widget answering lineCount(width) and lineHeight()
    // through the two functions given.
    void setStatusWidget(QWidget* status, std::function<int(int)> lines, std::function<int()> lineHeight);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    ToolbarPlan plan(int width) const;
    QList<QSize> buttonSizes() const;

    QList<QLayoutItem*> m_buttons;
    QLayoutItem* m_status = nullptr;
    std::function<int(int)> m_statusLines;
    std::function<int()> m_lineHeight;
};

} // namespace markwell
