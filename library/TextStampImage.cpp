// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamp drawing. The frame's proportions are the built-ins' ones, in
// units of the largest line size (the built-in title is 120 units high).
#include "library/TextStampImage.h"

#include "library/BuiltinStamps.h"
#include "platform/StampFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace markwell {

namespace {

// In units of a 120-point title, as the built-ins are drawn.
constexpr double unitSize = 120;
constexpr double frameInset = 24;
constexpr double frameRadius = 30;
constexpr double frameLineWidth = 18;
constexpr double doubleLineWidth = 7;
constexpr double doubleGap = 16;
constexpr double frameFillAlpha = 0.08;
constexpr double paddingX = 60;
constexpr double paddingTop = 78;
constexpr double paddingBottom = 64;
// Per line, in units of its own size.
constexpr double capHeight = 0.73;
constexpr double descent = 0.2;
constexpr double lineGap = 0.3;
constexpr double blackKerning = 3.5 / 120;
constexpr double boldKerning = 1.2 / 72;

QString regularFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(stampFontDirectory() + QStringLiteral("/Inter-Regular.otf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Inter") : families.first();
    }();
    return family;
}

double kerning(LineWeight weight, double size)
{
    return size * (weight == LineWeight::Black ? blackKerning : boldKerning);
}

struct LineLayout {
    QFont font;
    QList<PlacedCharacter> characters;
    double width = 0;
    double size = 0;
};

LineLayout layoutLine(const TextStampLine& line, const QString& text)
{
    LineLayout layout;
    layout.size = line.size;
    layout.font = textStampFont(line.weight, line.size);
    const double spacing = kerning(line.weight, line.size);
    layout.characters = layoutTabularLine(text, layout.font, spacing);
    if (!layout.characters.isEmpty())
        layout.width = layout.characters.last().x + layout.characters.last().advance - spacing;
    return layout;
}

struct StampLayout {
    QList<LineLayout> lines;
    double unit = 0; // points per built-in unit
    QSizeF size;
};

StampLayout layoutStamp(const TextStampDefinition& definition, const QStringList& texts)
{
    StampLayout layout;
    double largest = 0;
    double textWidth = 0;
    double textHeight = 0;
    for (qsizetype i = 0; i < texts.size() && i < definition.lines.size(); ++i) {
        LineLayout line = layoutLine(definition.lines[i], texts[i]);
        largest = std::max(largest, line.size);
        textWidth = std::max(textWidth, line.width);
        textHeight += line.size * (capHeight + descent) + (i > 0 ? line.size * lineGap : 0);
        layout.lines.append(std::move(line));
    }
    layout.unit = largest / unitSize;
    const double minWidth = 4 * paddingX * layout.unit;
    layout.size = QSizeF(std::max(textWidth + 2 * paddingX * layout.unit, minWidth),
        textHeight + (paddingTop + paddingBottom) * layout.unit);
    return layout;
}

void drawFrame(QPainter& painter, StampFrame frame, const QColor& colour, const QSizeF& size, double unit)
{
    if (frame == StampFrame::None)
        return;
    const double inset = frameInset * unit;
    const QRectF outer(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset);
    QColor fill = colour;
    fill.setAlphaF(static_cast<float>(frameFillAlpha));
    QPainterPath path;
    if (frame == StampFrame::Rounded)
        path.addRoundedRect(outer, frameRadius * unit, frameRadius * unit);
    else
        path.addRect(outer);
    painter.fillPath(path, fill);
    if (frame == StampFrame::Double) {
        // Two thin lines whose outer edges match the single frame's.
        const double width = doubleLineWidth * unit;
        const double outerShift = (width - frameLineWidth * unit) / 2;
        const QRectF first = outer.adjusted(outerShift, outerShift, -outerShift, -outerShift);
        const double step = width + doubleGap * unit;
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(first);
        painter.drawRect(first.adjusted(step, step, -step, -step));
        return;
    }
    painter.strokePath(path, QPen(colour, frameLineWidth * unit, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

// Laid out at 10× so font sizes rounded to whole pixels do not show.
constexpr double layoutScale = 10;

StampLayout naturalLayout(const TextStampDefinition& definition, const QStringList& texts)
{
    TextStampDefinition scaled = definition;
    for (TextStampLine& line : scaled.lines)
        line.size *= layoutScale;
    return layoutStamp(scaled, texts);
}

} // namespace

QFont textStampFont(LineWeight weight, double pixelSize)
{
    const int size = std::max(1, static_cast<int>(std::lround(pixelSize)));
    switch (weight) {
    case LineWeight::Black:
        return stampTitleFont(size);
    case LineWeight::Bold:
        return stampSubtitleFont(size);
    case LineWeight::Regular:
        break;
    }
    loadStampFonts();
    QFont font(regularFamily());
    font.setWeight(QFont::Normal);
    font.setStyleName(QStringLiteral("Regular"));
    font.setPixelSize(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QSizeF textStampSize(const TextStampDefinition& definition, const QStringList& lines)
{
    return naturalLayout(definition, lines).size / layoutScale;
}

namespace {

// Where the natural drawing lands on a canvas of `size` (points) at
// `pixelsPerPoint`: the pixel size, and the painter's offset and scale
// (pixels per layout unit) that fit the drawing into it, centred.
struct Canvas {
    QSize pixels;
    QPointF offset;
    double scale = 0;
};

Canvas canvasFor(const StampLayout& layout, double pixelsPerPoint, const std::optional<QSizeF>& size)
{
    const QSizeF natural = layout.size / layoutScale;
    const QSizeF canvas = size && size->width() > 0 && size->height() > 0 ? *size : natural;
    double scale = pixelsPerPoint;
    const double longest = std::max(canvas.width(), canvas.height()) * scale;
    if (longest > textstamp::maxPixelSide)
        scale *= textstamp::maxPixelSide / longest;
    Canvas result;
    result.pixels = QSize(std::max(1, static_cast<int>(std::ceil(canvas.width() * scale))),
        std::max(1, static_cast<int>(std::ceil(canvas.height() * scale))));
    const double fit = std::min(result.pixels.width() / natural.width(), result.pixels.height() / natural.height());
    result.offset = QPointF(
        (result.pixels.width() - natural.width() * fit) / 2, (result.pixels.height() - natural.height() * fit) / 2);
    result.scale = fit / layoutScale;
    return result;
}

// One character of a line: its font and where its glyph is drawn, in
// layout units (y down, the baseline's point).
struct GlyphPlace {
    qsizetype line = 0;
    QString text;
    QPointF point;
};

// Every character of the stamp's lines, in drawing order.
QList<GlyphPlace> glyphPlaces(const TextStampDefinition& definition, const StampLayout& layout)
{
    QList<GlyphPlace> places;
    double top = layout.unit * paddingTop;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const LineLayout& line = layout.lines[i];
        if (i > 0)
            top += line.size * lineGap;
        const double baseline = top + line.size * capHeight;
        const QFontMetricsF metrics(line.font);
        const double left = (layout.size.width() - line.width) / 2;
        const double spacing = kerning(definition.lines[i].weight, line.size);
        for (const PlacedCharacter& c : line.characters) {
            const double glyph = metrics.horizontalAdvance(c.text);
            const double cell = c.advance - spacing;
            places.append({ i, c.text, QPointF(left + c.x + (cell - glyph) / 2, baseline) });
        }
        top = baseline + line.size * descent;
    }
    return places;
}

QImage transparentImage(const QSize& pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

// Every part is drawn in the one colour, so the colour planes can be
// exactly that colour and only the alpha carries the drawing: rounding
// noise in them would multiply the size of every copy that embeds it.
QImage inOneColour(const QImage& image, const QColor& colour)
{
    QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = colour.rgb() & RGB_MASK;
    for (int y = 0; y < straight.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(straight.scanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            row[x] = (row[x] & ~RGB_MASK) | rgb;
    }
    return straight;
}

// The frame and the glyphs of every line not drawn `apart`.
QImage drawCanvas(
    const TextStampDefinition& definition, const StampLayout& layout, const Canvas& canvas, const QList<bool>& apart)
{
    QImage image = transparentImage(canvas.pixels);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(canvas.offset);
    painter.scale(canvas.scale, canvas.scale);
    drawFrame(painter, definition.frame, definition.colour, layout.size, layout.unit);
    painter.setPen(definition.colour);
    qsizetype fontLine = -1;
    for (const GlyphPlace& place : glyphPlaces(definition, layout)) {
        if (apart.value(place.line, false))
            continue;
        if (place.line != fontLine) {
            painter.setFont(layout.lines[place.line].font);
            fontLine = place.line;
        }
        painter.drawText(place.point, place.text);
    }
    painter.end();
    return inOneColour(image, definition.colour);
}

// Pixels around a glyph's ink for its antialiased edge.
constexpr int glyphMargin = 2;

} // namespace

QImage renderTextStamp(const TextStampDefinition& definition, const QStringList& lines, double pixelsPerPoint,
    const std::optional<QSizeF>& size)
{
    if (lines.isEmpty() || definition.lines.isEmpty())
        return {};
    const StampLayout layout = naturalLayout(definition, lines);
    return drawCanvas(definition, layout, canvasFor(layout, pixelsPerPoint, size), {});
}

TextStampPieces renderTextStampPieces(const TextStampDefinition& definition, const QStringList& lines,
    double pixelsPerPoint, const std::optional<QSizeF>& size, const QList<bool>& apart, QHash<QString, QImage>& images)
{
    TextStampPieces result;
    if (lines.isEmpty() || definition.lines.isEmpty())
        return result;
    const StampLayout layout = naturalLayout(definition, lines);
    const Canvas canvas = canvasFor(layout, pixelsPerPoint, size);
    result.canvas = canvas.pixels;
    const QString scale = QString::number(canvas.scale, 'g', 17);

    // The rest of the stamp depends on the lines kept in it and on where
    // the drawing lands, not on the lines drawn apart.
    QStringList kept;
    for (qsizetype i = 0; i < lines.size(); ++i)
        kept << (apart.value(i, false) ? QString() : lines[i]);
    const QChar separator(0x1F);
    const QString baseKey = QStringLiteral("base") + separator + kept.join(QChar(0x1E)) + separator
        + QString::number(canvas.pixels.width()) + QLatin1Char('x') + QString::number(canvas.pixels.height())
        + separator + QString::number(canvas.offset.x(), 'g', 17) + QLatin1Char(',')
        + QString::number(canvas.offset.y(), 'g', 17) + separator + scale;
    if (!images.contains(baseKey))
        images.insert(baseKey, drawCanvas(definition, layout, canvas, apart));
    result.pieces.append({ baseKey, QRectF(QPointF(0, 0), QSizeF(canvas.pixels)) });

    for (const GlyphPlace& place : glyphPlaces(definition, layout)) {
        if (!apart.value(place.line, false))
            continue;
        const QFont& font = layout.lines[place.line].font;
        const QRectF bounds = QFontMetricsF(font).boundingRect(place.text);
        if (bounds.isEmpty())
            continue; // a space: nothing to draw
        // The glyph at a fixed place in its own image, so every page that
        // shows the character shares that image.
        const QPointF origin(glyphMargin - bounds.left() * canvas.scale, glyphMargin - bounds.top() * canvas.scale);
        const QSize pixels(static_cast<int>(std::ceil(bounds.width() * canvas.scale)) + 2 * glyphMargin,
            static_cast<int>(std::ceil(bounds.height() * canvas.scale)) + 2 * glyphMargin);
        const QString key = QStringLiteral("glyph") + separator + QString::number(place.line) + separator + place.text
            + separator + scale;
        if (!images.contains(key)) {
            QImage image = transparentImage(pixels);
            if (!image.isNull()) {
                QPainter painter(&image);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                painter.translate(origin);
                painter.scale(canvas.scale, canvas.scale);
                painter.setPen(definition.colour);
                painter.setFont(font);
                painter.drawText(QPointF(0, 0), place.text);
                painter.end();
                image = inOneColour(image, definition.colour);
            }
            images.insert(key, image);
        }
        const QPointF at = canvas.offset + place.point * canvas.scale - origin;
        result.pieces.append({ key, QRectF(at, QSizeF(pixels)) });
    }
    return result;
}

} // namespace markwell
