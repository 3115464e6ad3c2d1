// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts, colours and symbol images shared by the window's views.
#include "ui/Appearance.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>

// The resources live in a static library, so they must be registered by hand
// once, from outside any namespace.
static void initMarkwellResources()
{
    // The function-local static is initialized once, so the registration runs only on the first
    // call from any caller. C++ makes this first initialization thread-safe.
    static const bool done = [] {
        Q_INIT_RESOURCE(markwell);
        return true;
    }();
    // The flag exists only to run the initializer.
    Q_UNUSED(done);
}

namespace markwell {

namespace {

// Freedesktop names tried in order; the first the theme has wins.
const QHash<QString, QStringList>& themeNames()
{
    // A symbol name absent from this table gets an empty list from value(), so symbolIcon returns
    // the bundled image for it.
    static const QHash<QString, QStringList> names {
        { QStringLiteral("doc.richtext"), { QStringLiteral("x-office-document"), QStringLiteral("text-x-generic") } },
        { QStringLiteral("photo.on.rectangle"), { QStringLiteral("image-x-generic"), QStringLiteral("insert-image") } },
        { QStringLiteral("star.square.on.square"), { QStringLiteral("starred"), QStringLiteral("emblem-favorite") } },
        { QStringLiteral("photo"), { QStringLiteral("image-x-generic"), QStringLiteral("image-missing") } },
        { QStringLiteral("trash"), { QStringLiteral("user-trash"), QStringLiteral("edit-delete") } },
    };
    return names;
}

QString bundledPath(const QString& name)
{
    // For example, "trash" gives ":/markwell/symbols/trash.svg".
    return QStringLiteral(":/markwell/symbols/%1.svg").arg(name);
}

} // namespace

QFont uiFont(double points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // A font set in pixels reports a point size of -1, and 9.75 stands in for it then. With a
    // 10-point application font, 13 gives 10 and 26 gives 20; with the fallback, 12 gives 9.0.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 9.75;
    font.setPointSizeF(base * points / 13.0);
    font.setWeight(weight);
    return font;
}

QColor primaryColor(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

QColor secondaryColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    // Same hue as the normal label colour, at 55 percent opacity.
    color.setAlphaF(0.55);
    return color;
}

QColor accentColor(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor blackAt(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, alpha);
}

QColor whiteAt(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, alpha);
}

QLabel* textLabel(
    const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setAlignment(alignment);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

bool hasBundledSymbol(const QString& name)
{
    initMarkwellResources();
    return QFile::exists(bundledPath(name));
}

QIcon symbolIcon(const QString& name)
{
    initMarkwellResources();
    const QIcon bundled(bundledPath(name));
    for (const QString& themeName : themeNames().value(name)) {
        // The first listed theme name the theme has wins. The bundled icon is still passed as the
        // fallback.
        if (QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName, bundled);
    }
    return bundled;
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    const QIcon icon = symbolIcon(name);
    // The pixmap is drawn in device pixels: size 24 at ratio 1.5 gives 36 pixels.
    // setDevicePixelRatio below makes it paint at 24 logical pixels again.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    icon.paint(&painter, QRect(0, 0, pixels, pixels));
    // Symbols are one-colour shapes: keep their coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QString applicationIconPath()
{
    initMarkwellResources();
    // Registration comes first, so that a QIcon or loader built from this path finds the resource.
    return QStringLiteral(":/markwell/markwell.svg");
}

QIcon applicationIcon()
{
    // Goes through applicationIconPath, so the resources are registered before the icon is made.
    return QIcon(applicationIconPath());
}

} // namespace markwell
