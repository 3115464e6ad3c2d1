// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Renderings.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QProcess>

#include <memory>

namespace markwell::test {

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage renderWithMutool(const QString& path, int index)
{
    // The PNG is written next to the PDF and removed once loaded, so the PDF's folder must be
    // writable.
    const QString out = path + QStringLiteral(".page.png");
    QProcess mutool;
    // mutool numbers pages from 1, so index 0 asks for page 1.
    mutool.start(QStringLiteral("mutool"), { "draw", "-q", "-r", "72", "-o", out, path, QString::number(index + 1) });
    // Only a two-minute timeout or a crash counts as failure; the exit code is left unchecked.
    if (!mutool.waitForFinished(120000) || mutool.exitStatus() != QProcess::NormalExit)
        return {};
    QImage image(out);
    QFile::remove(out);
    return image;
}

QImage renderWithPoppler(const QString& path, int index)
{
    const auto document = Poppler::Document::loadFromData(readFileBytes(path));
    if (!document)
        return {};
    const std::unique_ptr<Poppler::Page> page(document->page(index));
    return page ? page->renderToImage(72, 72) : QImage();
}

QColor colourInRendering(
    const QImage& rendering, const PageGeometry& geometry, const QRectF& shown, qreal fx, qreal fyFromTop)
{
    const qreal x = shown.x() + fx * shown.width();
    // Image rows count down from the top. With a display height of 792, shown (100, 100, 200,
    // 100), fx 0.5 and fyFromTop 0.25, x is 200 and y is 792 − (200 − 25) = 617.
    const qreal y = displaySize(geometry).height() - (shown.bottom() - fyFromTop * shown.height());
    return rendering.pixelColor(int(x), int(y));
}

} // namespace markwell::test
