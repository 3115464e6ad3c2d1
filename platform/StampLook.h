// SPDX-License-Identifier: GPL-3.0-or-later
// How a placed stamp is inked: opacity, blend mode and the angle it is
// turned by. A plain value; the defaults are the look of an upright, opaque
// stamp drawn normally.
#pragma once

#include <QString>

#include <optional>

namespace markwell {

enum class StampBlend {
    Normal, // the stamp covers what is beneath it (as far as its opacity lets it)
    Multiply, // colour times what is beneath: darkens like ink, never hides black
};

// Least opacity a stamp can have; a fainter stamp could be lost on the page.
inline constexpr double kMinimumStampOpacity = 0.1;

struct StampLook {
    double opacity = 1.0; // kMinimumStampOpacity … 1
    StampBlend blend = StampBlend::Normal;
    // Degrees the stamp is turned clockwise as seen on screen, about its
    // centre; 0 ≤ rotation < 360.
    double rotation = 0.0;

    friend bool operator==(const StampLook&, const StampLook&) = default;
};

// `opacity` clamped to kMinimumStampOpacity … 1; NaN gives 1.
double clampedOpacity(double opacity);
// `degrees` brought into 0 ≤ angle < 360; not finite gives 0. Values within
// 1e-9 of a whole degree are rounded to it, so a full turn in steps of 15
// ends at exactly 0.
double normalizedAngle(double degrees);
// `degrees` rounded to the nearest multiple of `step` (normalised).
double snappedAngle(double degrees, double step);
// The look with every value in range.
StampLook normalizedLook(StampLook look);

// The names used on the command line and in the library file: "normal",
// "multiply".
QString blendName(StampBlend blend);
std::optional<StampBlend> blendFromName(const QString& name);

} // namespace markwell
