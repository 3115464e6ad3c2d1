// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the built-in stamps. Geometry is written in y-up points and
// flipped to QPainter's y-down coordinates by flipY (platform/ViewGeometry).
#include "library/BuiltinStamps.h"

#include "platform/ImageCodec.h"
#include "platform/StampFonts.h"
#include "platform/ViewGeometry.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace markwell {

namespace {

// Drawing measures are in canvas points; the bitmap is scaled by builtin::pixelsPerPoint.
constexpr qreal canvasWidth = 1180;
constexpr qreal frameInset = 24;
constexpr qreal frameRadius = 30;
// The pen is centred on the path, so 9 of the 18 lie outside the inset rectangle, within the 24
// margin.
constexpr qreal frameLineWidth = 18;
constexpr qreal frameFillAlpha = 0.08;
constexpr qreal titleKerning = 3.5;
// Added to every cell by layoutTabularLine and taken off again in drawTabularLine to centre each
// glyph.
constexpr qreal subtitleKerning = 1.2;
constexpr qreal subtitleAlpha = 0.95;
constexpr int subtitleSize = 72;

// Rectangles in y-up drawing coordinates (origin bottom left).
const QRectF titleRectWithoutSubtitle(60, 78, 1060, 130);
// With a subtitle the title band is 132 to 252 and the subtitle band 62 to 134 in a 320 canvas;
// without one the title takes 78 to 208 of 260.
const QRectF titleRectWithSubtitle(60, 132, 1060, 120);
const QRectF subtitleRect(60, 62, 1060, 72);

// Takes the colour by value, so the caller's tint keeps its alpha.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

void drawTabularLine(QPainter& painter, const QString& text, const QFont& font, const QRectF& rect)
{
    const QList<PlacedCharacter> line = layoutTabularLine(text, font, subtitleKerning);
    qreal width = 0;
    // The line's width is the end of its last cell, kerning included; an empty text gives 0.
    for (const PlacedCharacter& c : line)
        width = c.x + c.advance;
    const QFontMetricsF metrics(font);
    const qreal left = rect.x() + (rect.width() - width) / 2;
    // The rect has already been flipped to y-down, so top() is its upper edge and the baseline
    // sits one ascent below it.
    const qreal baseline = rect.top() + metrics.ascent();
    painter.setFont(font);
    for (const PlacedCharacter& c : line) {
        // Centre the glyph in its cell; for non-digits the cell is the glyph's own advance.
        const qreal glyphAdvance = metrics.horizontalAdvance(c.text);
        // With a digit cell of 41.2 including kerning, the cell is 40; a 20-wide '1' is drawn 10
        // to the right of the cell start.
        const qreal cell = c.advance - subtitleKerning;
        painter.drawText(QPointF(left + c.x + (cell - glyphAdvance) / 2, baseline), c.text);
    }
}

} // namespace

QString builtinDateText(const QDateTime& now)
{
    // A fixed German locale and day.month.year pattern in local time, so the text does not follow
    // the system locale.
    return QLocale(QLocale::German, QLocale::Germany).toString(now.toLocalTime().date(), QStringLiteral("dd.MM.yyyy"));
}

QList<BuiltinStampDefinition> builtinDefinitions(const QDateTime& now)
{
    const QString date = builtinDateText(now);
    // Two definitions carry this date in their title text and display name, so a new day gives
    // them different definitions.
    return {
        { QStringLiteral("eingegangen-heute"), QStringLiteral("Eingegangen am: ") + date,
            QStringLiteral("EINGEGANGEN AM"), date, builtin::red },
        { QStringLiteral("erledigt"), QStringLiteral("Erledigt"), QStringLiteral("ERLEDIGT"), std::nullopt,
            builtin::green },
        { QStringLiteral("erledigt-heute"), QStringLiteral("Erledigt am: ") + date, QStringLiteral("ERLEDIGT AM"), date,
            builtin::green },
        { QStringLiteral("archiviert"), QStringLiteral("Archiviert"), QStringLiteral("ARCHIVIERT"), std::nullopt,
            builtin::blue },
        { QStringLiteral("geprueft"), QStringLiteral("Geprüft"), QStringLiteral("GEPRÜFT"), std::nullopt,
            builtin::orange },
    };
}

QString builtinFileName(const QString& key)
{
    // "erledigt" gives "builtin-erledigt.png".
    return QStringLiteral("builtin-") + key + QStringLiteral(".png");
}

QSize builtinCanvasSize(bool hasSubtitle)
{
    return QSize(static_cast<int>(canvasWidth), hasSubtitle ? 320 : 260);
}

QList<PlacedCharacter> layoutTabularLine(const QString& text, const QFont& font, qreal kerning)
{
    // Measure without letter spacing; the spacing is added per cell below.
    QFont plain = font;
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF metrics(plain);
    // Every digit takes the widest digit's advance, so a date keeps the same width whichever
    // digits it holds.
    qreal digitCell = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        digitCell = std::max(digitCell, metrics.horizontalAdvance(QLatin1Char(digit)));

    QList<PlacedCharacter> line;
    qreal x = 0;
    for (qsizetype i = 0; i < text.size();) {
        // Keep surrogate pairs together.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        // Only ASCII 0 to 9 take the digit cell; anything else, surrogate pairs included, uses its
        // own advance.
        const bool isDigit = length == 1 && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
        const qreal cell = isDigit ? digitCell : metrics.horizontalAdvance(character);
        // x is the cell's start and the advance includes kerning: with a digit cell of 40 and
        // kerning 1.2, "01" puts '0' at 0 and '1' at 41.2.
        line.append({ character, x, cell + kerning });
        x += cell + kerning;
        i += length;
    }
    return line;
}

QImage makeBuiltinStampImage(const QString& title, const std::optional<QString>& subtitle, const QColor& tint)
{
    const QSize canvas = builtinCanvasSize(subtitle.has_value());
    const qreal height = canvas.height();
    const int scale = builtin::pixelsPerPoint;
    // The pixel size and the painter are scaled by the same factor, so everything below is drawn
    // in canvas points.
    QImage image(canvas * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Filled transparent so that only the frame and the text are painted over it.
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(scale, scale);

    // The frame is inset 24 on every side and flipped to y-down with the canvas height.
    const QRectF frame
        = flipY(QRectF(frameInset, frameInset, canvasWidth - 2 * frameInset, height - 2 * frameInset), height);
    QPainterPath framePath;
    framePath.addRoundedRect(frame, frameRadius, frameRadius);
    painter.fillPath(framePath, withAlpha(tint, frameFillAlpha));
    painter.strokePath(framePath, QPen(tint, frameLineWidth));

    // The title is 104 points with a subtitle and 120 without.
    QFont titleFont = stampTitleFont(subtitle ? 104 : 120);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, titleKerning);
    painter.setFont(titleFont);
    painter.setPen(tint);
    const QRectF titleRect = flipY(subtitle ? titleRectWithSubtitle : titleRectWithoutSubtitle, height);
    // Word wrap lets a long title break into lines inside its band, starting at the band's top.
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);

    // An empty subtitle draws nothing, though the canvas still has the taller subtitle height.
    if (subtitle && !subtitle->isEmpty()) {
        painter.setPen(withAlpha(tint, subtitleAlpha));
        drawTabularLine(painter, *subtitle, stampSubtitleFont(subtitleSize), flipY(subtitleRect, height));
    }
    painter.end();
    return image;
}

Result<RenderedBuiltinStamp> renderBuiltinPng(const BuiltinStampDefinition& definition)
{
    QImage image = makeBuiltinStampImage(definition.title, definition.subtitle, definition.tint)
                       .convertToFormat(QImage::Format_ARGB32);
    Result<QByteArray> png = encodePngFast(image);
    // Any encoding error is reported as builtinNotDrawn, the same kind the set-up uses when it
    // cannot draw at all.
    if (!png)
        return Error(ErrorKind::builtinNotDrawn);
    return RenderedBuiltinStamp { std::move(image), std::move(png).value() };
}

} // namespace markwell
