// SPDX-License-Identifier: GPL-3.0-or-later
// The two Inter faces the built-in stamps are drawn with, loaded from their
// files so every machine draws the same letters.
#pragma once

#include <QFont>
#include <QString>

namespace markwell {

// Folder holding Inter-Black.otf and Inter-Bold.otf (build setting).
QString stampFontDirectory();

// Registers both files with the application's font database, once per
// process; later calls return the first outcome. Needs a QGuiApplication.
// False when a file is missing or unreadable; the fonts below then fall back
// to the nearest installed face of the same weight.
bool loadStampFonts();

// Black face for stamp titles; `pixelSize` is in drawing units (points).
QFont stampTitleFont(int pixelSize);

// Bold face for the date line; its digits are proportional, so callers that
// need equal-width digits lay them out in cells (see BuiltinStamps).
QFont stampSubtitleFont(int pixelSize);

} // namespace markwell
