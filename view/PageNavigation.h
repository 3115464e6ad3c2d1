// SPDX-License-Identifier: GPL-3.0-or-later
// What a navigation key or a wheel step does in the page view: scroll within
// the page or turn to another one. Pure arithmetic over scroll ranges and
// page indices, so every case is testable without a widget.
#pragma once

#include <QtGlobal>

#include <optional>

namespace markwell {

// One notch of a classic mouse wheel, in angle-delta units.
inline constexpr int wheelNotch = 120;

// One scroll bar as the page view has it.
struct ScrollRange {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int singleStep = 1;
    int pageStep = 1;
};

// Where a page turned to is shown first.
enum class PageEnd { Top, Bottom };

struct NavigationStep {
    enum class Kind { Stay, ScrollVertical, ScrollHorizontal, TurnPage };
    Kind kind = Kind::Stay;
    int scrollValue = 0; // the bar's new value, for the two scroll kinds
    qint64 page = 0; // for TurnPage
    PageEnd end = PageEnd::Top; // for TurnPage
    friend bool operator==(const NavigationStep&, const NavigationStep&) = default;
};

// A key (Qt::Key) without Control, Alt or Meta on page `index` of
// `pageCount`. Space and Page Down scroll by a screen, the arrows by a step,
// and at the page's edge turn to the next or previous page; Home and End go
// to the first and last page, or to its edge on that page. Absent for keys
// that do not navigate.
std::optional<NavigationStep> keyNavigation(
    int key, bool shift, qint64 index, qint64 pageCount, const ScrollRange& vertical, const ScrollRange& horizontal);

// A vertical wheel step past the page's bottom (`dy` < 0) or top (`dy` > 0)
// adds to `overscroll` (wheel units, 120 a notch, the sign saying which
// edge); a full notch of it turns the page.
struct WheelStep {
    bool scroll = false; // not at that edge: the view scrolls as usual
    int overscroll = 0; // what is carried to the next step
    std::optional<NavigationStep> turn; // a page turn, where there is a page
};
WheelStep wheelNavigation(int dy, int overscroll, bool atTop, bool atBottom, qint64 index, qint64 pageCount);

} // namespace markwell
