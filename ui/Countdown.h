// SPDX-License-Identifier: GPL-3.0-or-later
// The export splash's countdown arithmetic and the texts built from durations.
#pragma once

#include <QLocale>
#include <QString>

namespace markwell {

struct CountdownState {
    double progress; // share of the wait still left: 1 at the start, 0 when over
    double remaining; // seconds left, never negative
};

// `elapsed` is now minus the start, in seconds; a negative value (the clock
// was set back) counts as no time. A duration of 0 or less is over at once.
CountdownState countdownState(double elapsed, double duration);

// "noch 59,3 s": one decimal in `locale`'s notation.
QString remainingSecondsText(double remaining, const QLocale& locale = QLocale());

// "60.0 s": one decimal, always a point, whatever the locale.
QString splashDurationText(double seconds);

} // namespace markwell
