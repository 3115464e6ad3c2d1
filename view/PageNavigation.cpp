// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PageNavigation.h"

#include <Qt>

#include <cstdlib>

namespace markwell {

namespace {

NavigationStep scroll(NavigationStep::Kind kind, int value)
{
    // A scroll step carries only its kind and target value; the page is 0 and the end is Top.
    return { kind, value, 0, PageEnd::Top };
}

NavigationStep turn(qint64 page, PageEnd end)
{
    return { NavigationStep::Kind::TurnPage, 0, page, end };
}

} // namespace

std::optional<NavigationStep> keyNavigation(
    int key, bool shift, qint64 index, qint64 pageCount, const ScrollRange& vertical, const ScrollRange& horizontal)
{
    using Kind = NavigationStep::Kind;
    // last is the index of the final page.
    const qint64 last = pageCount - 1;
    const auto forward = [&](Kind kind, int step) {
        const ScrollRange& bar = kind == Kind::ScrollVertical ? vertical : horizontal;
        // While the bar can still move, the key scrolls by step. At its maximum the key turns to
        // the next page's top, and on the last page it returns a value-initialized step.
        if (bar.value < bar.maximum)
            return scroll(kind, bar.value + step);
        return index < last ? turn(index + 1, PageEnd::Top) : NavigationStep {};
    };
    // The caller chooses which end of the previous page to land on: the vertical keys land at its
    // bottom, and Left lands at its top.
    const auto backward = [&](Kind kind, int step, PageEnd end) {
        const ScrollRange& bar = kind == Kind::ScrollVertical ? vertical : horizontal;
        if (bar.value > bar.minimum)
            return scroll(kind, bar.value - step);
        return index > 0 ? turn(index - 1, end) : NavigationStep {};
    };
    switch (key) {
    case Qt::Key_Space:
        // Shift+Space moves back like Page Up, and plain Space moves forward like Page Down.
        return shift ? backward(Kind::ScrollVertical, vertical.pageStep, PageEnd::Bottom)
                     : forward(Kind::ScrollVertical, vertical.pageStep);
    case Qt::Key_PageDown:
        return forward(Kind::ScrollVertical, vertical.pageStep);
    case Qt::Key_PageUp:
        return backward(Kind::ScrollVertical, vertical.pageStep, PageEnd::Bottom);
    case Qt::Key_Down:
        return forward(Kind::ScrollVertical, vertical.singleStep);
    case Qt::Key_Up:
        return backward(Kind::ScrollVertical, vertical.singleStep, PageEnd::Bottom);
    case Qt::Key_Right:
        return forward(Kind::ScrollHorizontal, horizontal.singleStep);
    case Qt::Key_Left:
        return backward(Kind::ScrollHorizontal, horizontal.singleStep, PageEnd::Top);
    case Qt::Key_Home:
        // Home turns to the first page's top from any other page; on the first page it scrolls to
        // the top.
        return index != 0 ? turn(0, PageEnd::Top) : scroll(Kind::ScrollVertical, vertical.minimum);
    case Qt::Key_End:
        // End turns to the last page's bottom from any other page; on the last page it scrolls to
        // the bottom.
        return index != last ? turn(last, PageEnd::Bottom) : scroll(Kind::ScrollVertical, vertical.maximum);
    default:
        return std::nullopt;
    }
}

WheelStep wheelNavigation(int dy, int overscroll, bool atTop, bool atBottom, qint64 index, qint64 pageCount)
{
    // Only scrolling down (dy < 0) at the bottom, or up (dy > 0) at the top, builds up overscroll.
    // Any other wheel step comes back with true first and the count reset to 0.
    if (!((dy < 0 && atBottom) || (dy > 0 && atTop)))
        return { true, 0, std::nullopt };
    // A step the other way starts counting again.
    if ((overscroll < 0) != (dy < 0))
        overscroll = 0;
    overscroll += dy;
    // Overscroll builds up across wheel events until its size reaches wheelNotch, and until then
    // the running total is returned for the next call.
    if (std::abs(overscroll) < wheelNotch)
        return { false, overscroll, std::nullopt };
    const qint64 target = index + (dy < 0 ? 1 : -1);
    // At the first or last page no turn is possible, and the count starts again from 0.
    if (target < 0 || target >= pageCount)
        return { false, 0, std::nullopt };
    // Scrolling down turns to the next page at its top, and scrolling up turns to the previous
    // page at its bottom.
    return { false, 0, turn(target, dy < 0 ? PageEnd::Top : PageEnd::Bottom) };
}

} // namespace markwell
