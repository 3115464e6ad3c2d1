// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's SVG icon as PNG files in the hicolor theme's fixed
// sizes, at build time: <out>/<n>x<n>/apps/markwell.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: render_icons ICON.svg OUTPUT-FOLDER\n", stderr);
        return 2;
    }
    // The icon holds no text, so no application object (and no platform)
    // is needed to paint it.
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/markwell.png")))) {
            std::fprintf(stderr, "render_icons: cannot write %dx%d\n", size, size);
            return 1;
        }
    }
    return 0;
}
