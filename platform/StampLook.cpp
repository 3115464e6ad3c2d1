// SPDX-License-Identifier: GPL-3.0-or-later
// Range rules and names of a stamp's look.
#include "platform/StampLook.h"

#include <algorithm>
#include <cmath>

namespace markwell {

double clampedOpacity(double opacity)
{
    // std::clamp compares with < and so would pass NaN straight through; this check is what turns
    // it into 1.
    if (std::isnan(opacity))
        return 1.0;
    return std::clamp(opacity, kMinimumStampOpacity, 1.0);
}

double normalizedAngle(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    // fmod keeps the sign of `degrees`, so -30 gives -30 here and 330 after the next line.
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0)
        angle += 360.0;
    // Fifteen-degree steps that add up to 359.9999999999 are rounded here to 360, which the return
    // then maps to 0.
    if (const double whole = std::round(angle); std::abs(angle - whole) < 1e-9)
        angle = whole;
    return angle >= 360.0 ? 0.0 : angle;
}

double snappedAngle(double degrees, double step)
{
    // Zero, negative and NaN steps all fail this test and only normalise.
    if (!(step > 0))
        return normalizedAngle(degrees);
    // Example: 52 with step 15 gives round(3.47) = 3, so 45.
    return normalizedAngle(std::round(degrees / step) * step);
}

StampLook normalizedLook(StampLook look)
{
    look.opacity = clampedOpacity(look.opacity);
    look.rotation = normalizedAngle(look.rotation);
    return look;
}

QString blendName(StampBlend blend)
{
    return blend == StampBlend::Multiply ? QStringLiteral("multiply") : QStringLiteral("normal");
}

std::optional<StampBlend> blendFromName(const QString& name)
{
    if (name == QLatin1String("normal"))
        return StampBlend::Normal;
    if (name == QLatin1String("multiply"))
        return StampBlend::Multiply;
    return std::nullopt;
}

} // namespace markwell
