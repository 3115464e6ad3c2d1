// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the export benchmark's inputs: a text PDF with embedded fonts, a
// transparent stamp PNG, and a one-page PDF holding just that stamp at the
// benchmark's place (for qpdf --overlay).
// Usage: bench_export_inputs <out-folder> [pages]
#include "document/PDFExporter.h"
#include "platform/PdfDocument.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cstdio>

using namespace markwell;

namespace {

// Where every page gets its stamp, in points on an A4 page.
const QRectF stampRect(320, 700, 236, 64);

// Repeated 12 times per page, each copy tagged "(page.n)", so no two pages carry the same text.
const char* const prose = "Sehr geehrte Damen und Herren, hiermit bestätigen wir den Eingang Ihrer Unterlagen vom "
                          "vergangenen Monat. Die Prüfung der beigefügten Rechnungen, Belege und Nachweise ist "
                          "abgeschlossen; Rückfragen richten Sie bitte an die zuständige Sachbearbeitung. ";

void writeText(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // At 72 dpi one device unit is one point, the unit stampRect is given in.
    writer.setResolution(72);
    writer.setTitle("Export benchmark");
    QPainter painter(&writer);
    QFont body("DejaVu Serif", 10), heading("DejaVu Sans", 16, QFont::Bold);
    const QRect area = painter.viewport();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(heading);
        painter.drawText(
            QRect(0, 0, area.width(), 30), Qt::AlignLeft, QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages));
        painter.setFont(body);
        QString text;
        for (int i = 0; i < 12; ++i)
            text += QString::fromUtf8(prose) + QStringLiteral("(%1.%2) ").arg(page + 1).arg(i + 1);
        painter.drawText(QRect(0, 50, area.width(), area.height() - 50), Qt::TextWordWrap, text);
    }
}

QByteArray writeStampPng(const QString& path)
{
    // 1180 × 320 pixels is five pixels per point of the 236 × 64 stamp rectangle, so both have the
    // aspect 3.6875.
    QImage image(1180, 320, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(200, 30, 40, 230);
    painter.setPen(QPen(red, 16));
    // Inset by 8 pixels, half the 16-pixel pen, so the border stays inside the image.
    painter.drawRoundedRect(QRectF(8, 8, 1164, 304), 40, 40);
    QFont font("DejaVu Sans", 1, QFont::Black);
    // The pixel size replaces the point size of 1 given above.
    font.setPixelSize(150);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("GEPRÜFT"));
    painter.end();
    image.save(path, "PNG");
    // Returns the bytes as written to disk, so the overlay page embeds the same PNG; if the file
    // cannot be opened, the result is empty.
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

bool writeOverlay(const QString& dir, const QByteArray& png)
{
    const QString blank = QDir(dir).filePath("blank.pdf");
    {
        QPdfWriter writer(blank);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins({});
        // The scope ends painter and writer, so blank.pdf is complete on disk before it is opened.
        QPainter painter(&writer);
    }
    const auto opened = PdfDocument::open(blank);
    if (!opened)
        return false;
    const auto& document = opened.value();
    StampPageMap map;
    insertStamp(map, StampItem(0, stampRect, stampRect.width() / stampRect.height(), png));
    // Thanks to &&, blank.pdf is removed only after the save succeeded; otherwise it stays in the
    // folder.
    return PDFExporter::save(*document, map, QDir(dir).filePath("stamp.pdf")).ok() && QFile::remove(blank);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_export_inputs <out-folder> [pages]\n");
        return 2;
    }
    const QString dir = args[1];
    const int pages = args.size() > 2 ? args[2].toInt() : 1000;
    QDir().mkpath(dir);
    writeText(QDir(dir).filePath("in.pdf"), pages);
    const QByteArray png = writeStampPng(QDir(dir).filePath("stamp.png"));
    if (!writeOverlay(dir, png)) {
        std::fprintf(stderr, "could not write the overlay page\n");
        return 1;
    }
    // Prints "320 700 236 64", the x y w h values that bench_export_run takes.
    std::printf("%g %g %g %g\n", stampRect.x(), stampRect.y(), stampRect.width(), stampRect.height());
    return 0;
}
