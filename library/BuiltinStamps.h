// SPDX-License-Identifier: GPL-3.0-or-later
// The five stamps the library draws itself: definitions, drawing and PNG bytes.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace markwell {

struct BuiltinStampDefinition {
    QString key;
    QString displayName;
    QString title;
    std::optional<QString> subtitle;
    QColor tint;
};

namespace builtin {

inline const QColor red { 255, 59, 48 };
inline const QColor green { 52, 199, 89 };
inline const QColor blue { 0, 122, 255 };
inline const QColor orange { 255, 149, 0 };

// Pixels per point of the written PNGs. One keeps start-up cheap (encoding
// dominates) and still gives several pixels per point once a stamp is
// scaled down onto a page.
constexpr int pixelsPerPoint = 1;

// Raised with every change to how the stamps are drawn, so images drawn by
// an older version are drawn again.
constexpr int drawingVersion = 1;

} // namespace builtin

// "dd.MM.yyyy" of `now` in the local time zone, German locale.
QString builtinDateText(const QDateTime& now);

// The five definitions in their fixed order, dated with `now`.
QList<BuiltinStampDefinition> builtinDefinitions(const QDateTime& now);

// "builtin-" + key + ".png".
QString builtinFileName(const QString& key);

// Canvas size in points: 1180 × 260, or 1180 × 320 when a subtitle is present (even empty).
QSize builtinCanvasSize(bool hasSubtitle);

// Draws a framed, tinted stamp at builtin::pixelsPerPoint. Thread-safe once
// loadStampFonts() ran on the GUI thread.
QImage makeBuiltinStampImage(const QString& title, const std::optional<QString>& subtitle, const QColor& tint);

// One character of a line laid out with equal-width digit cells.
struct PlacedCharacter {
    QString text;
    qreal x = 0; // left edge of the character's cell, from the line's start
    qreal advance = 0; // cell width plus letter spacing
};

// Lays out one line with every digit in a cell as wide as the widest digit
// of `font` (glyph centred in it), other characters at their own advance,
// and `kerning` added after every character.
QList<PlacedCharacter> layoutTabularLine(const QString& text, const QFont& font, qreal kerning);

// One drawn built-in stamp: the pixels as decoding `png` gives them back
// (ARGB32), and the PNG bytes.
struct RenderedBuiltinStamp {
    QImage image;
    QByteArray png;
};

// Draws (makeBuiltinStampImage) and encodes one definition; error 41 when
// either step fails. Thread-safe like the drawing.
Result<RenderedBuiltinStamp> renderBuiltinPng(const BuiltinStampDefinition& definition);

} // namespace markwell
