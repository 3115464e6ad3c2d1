// SPDX-License-Identifier: GPL-3.0-or-later
// The export splash's countdown arithmetic and the texts built from durations.
#include "ui/Countdown.h"

#include <algorithm>
#include <cmath>

namespace markwell {

CountdownState countdownState(double elapsed, double duration)
{
    // NaN from a broken clock would otherwise slip through every min/max.
    if (std::isnan(elapsed))
        elapsed = 0;
    elapsed = std::max(0.0, elapsed);
    const double progress = std::clamp(1.0 - elapsed / std::max(duration, 0.01), 0.0, 1.0);
    const double remaining = std::max(0.0, duration - elapsed);
    return { progress, remaining };
}

QString remainingSecondsText(double remaining, const QLocale& locale)
{
    QString number = locale.toString(remaining, 'f', 1);
    return QStringLiteral("noch ") + number + QStringLiteral(" s");
}

QString splashDurationText(double seconds)
{
    // QString::number ignores the locale: the point stays a point.
    return QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

} // namespace markwell
