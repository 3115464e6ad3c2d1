// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts, colours and symbol images shared by the window's views.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace markwell {

// The desktop's user-interface font at `points` of the layout's scale. The
// layout's sizes assume a 13-point body font; the application font stands
// for that, so a user's larger or smaller desktop font scales every text.
QFont uiFont(double points, QFont::Weight weight = QFont::Normal);

// Label colours of the theme: normal, dimmed, and the accent (selection).
QColor primaryColor(const QPalette& palette);
QColor secondaryColor(const QPalette& palette);
QColor accentColor(const QPalette& palette);
// RGBA (0, 0, 0, alpha) and (1, 1, 1, alpha).
QColor blackAt(double alpha);
QColor whiteAt(double alpha);

// A label of `text` in `font` and `color` (an invalid colour keeps the
// theme's), wrapped at word ends when `wrap`.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap = false,
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A symbol image by the layout's symbol name ("doc.richtext", "photo",
// "photo.on.rectangle", "star.square.on.square", "trash"): the desktop
// theme's icon when it has one, else the one bundled with the program, so
// the result is never null for these names.
QIcon symbolIcon(const QString& name);
// The symbol as a one-colour pixmap `size` logical pixels square, for the
// screen of `devicePixelRatio`.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio);
// Whether the bundled image for `name` exists (a missing one is a build fault).
bool hasBundledSymbol(const QString& name);

// The program's own icon (also the splash's "SplashAppIcon").
QIcon applicationIcon();
QString applicationIconPath();

} // namespace markwell
