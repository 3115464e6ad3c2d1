// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzers' seed inputs: metadata files, PNGs of every pixel
// layout the import meets, and PDFs from plain to hostile.
// Usage: make_seeds <folder>  (makes <folder>/library_file, png_import, pdf_export)
#include "common/HostilePdf.h"
#include "library/StampPreset.h"
#include "platform/ImageCodec.h"
#include "platform/RawPdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

using namespace markwell;

namespace {

// Writes seed inputs for three fuzzers into subfolders of the folder named on the command line.
// main stores that folder in g_root and then calls the three seed writers, each of which passes
// named byte arrays to put. Library seeds come from the preset encoder and from hand-written JSON.
// PNG seeds convert one painted picture into several pixel formats. PDF seeds mix hostile cases, a
// raw two-page file and PDFs painted with QPdfWriter. g_root must be set before any call to put,
// because put prefixes it to every path.
QString g_root;

// Makes the target folder on every call before writing. A failed open or a short write is only
// reported on stderr, so the remaining seeds are still written and the exit code stays 0.
void put(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString dir = g_root + QLatin1Char('/') + target;
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

void librarySeeds()
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    const QUuid id = QUuid::fromString(QStringLiteral("0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B"));
    put("library_file", "empty.json", encodeStampPresets({}));
    put("library_file", "one.json",
        encodeStampPresets({ StampPreset(QStringLiteral("Geprüft"), QStringLiteral("a.png"), id, when, when) }));
    put("library_file", "builtin.json",
        encodeStampPresets({ StampPreset(QStringLiteral("ERLEDIGT"), QStringLiteral("builtin-done.png"),
                                 QUuid::createUuid(), when, std::nullopt, QStringLiteral("done")),
            StampPreset(QStringLiteral("Tab\tand \"quote\""), QStringLiteral("b.png"), QUuid::createUuid(),
                when.addYears(-2000), when) }));
    // Written by hand so the reader meets zone offsets and fractional seconds at the far ends of
    // the year range, which the encoder itself does not produce.
    put("library_file", "offsets.json",
        R"([{"id":"0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b","displayName":"A","fileName":"a.png",)"
        R"("createdAt":"0001-01-01T00:30:00+01:00","lastUsedAt":"9999-12-31T23:30:00.125-01:00","builtinKey":null}])");
    // Adds an unknown "colour" key, escaped characters with a surrogate pair, and a lowercase zone
    // letter, and leaves out lastUsedAt and builtinKey.
    put("library_file", "extra.json",
        R"([{"id":"11111111-2222-4333-8444-555555555555","displayName":"\u00fc\ud83d\ude00","fileName":"x.png",)"
        R"("createdAt":"2024-02-29T23:59:59z","colour":[1,2,{"a":null}]}])");
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void pngSeeds()
{
    QImage argb(24, 12, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    QPainter painter(&argb);
    // A half-transparent fill on a transparent ground, so each conversion below loses alpha,
    // colour or bit depth in its own way.
    painter.fillRect(4, 2, 16, 8, QColor(200, 30, 30, 180));
    painter.end();
    put("png_import", "argb.png", png(argb));
    // encodePngFast runs twice here; if it fails, an empty file is written as the seed.
    put("png_import", "argb-fast.png", encodePngFast(argb).ok() ? encodePngFast(argb).value() : QByteArray());
    put("png_import", "rgb.png", png(argb.convertToFormat(QImage::Format_RGB32)));
    put("png_import", "gray.png", png(argb.convertToFormat(QImage::Format_Grayscale8)));
    put("png_import", "gray16.png", png(argb.convertToFormat(QImage::Format_Grayscale16)));
    put("png_import", "rgba64.png", png(argb.convertToFormat(QImage::Format_RGBA64)));
    put("png_import", "indexed.png", png(argb.convertToFormat(QImage::Format_Indexed8)));
    put("png_import", "mono.png", png(argb.convertToFormat(QImage::Format_Mono)));
    // A single pixel taken from inside the filled rectangle.
    put("png_import", "one-pixel.png", png(argb.copy(5, 5, 1, 1)));
}

QByteArray textPdf(int pages, bool landscape)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // At 72 dpi one painter unit is one PDF point, so the rectangles below are given in page
    // points.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer already holds one page when painting begins, so newPage is called only before
        // the second and later pages.
        if (page > 0)
            writer.newPage();
        painter.drawText(QRect(20, 20, 300, 40), QStringLiteral("Seite %1").arg(page + 1));
        painter.fillRect(QRect(40, 80, 60, 30), QColor(0, 120, 200, 128));
    }
    painter.end();
    return bytes;
}

void pdfSeeds()
{
    using test::HostileCase;
    const HostileCase cases[] = { HostileCase::moreQThanq, HostileCase::unterminatedString,
        HostileCase::unterminatedInlineImage, HostileCase::damagedStreamInArray, HostileCase::countTooHigh,
        HostileCase::countHuge, HostileCase::countMissing, HostileCase::nestedInherited, HostileCase::trailerIncomplete,
        HostileCase::noPagesCountFive, HostileCase::noKids };
    // Files are numbered by their position in cases, so reordering the array renames the seeds.
    int n = 0;
    for (const HostileCase which : cases)
        put("pdf_export", QStringLiteral("hostile-%1.pdf").arg(n++), test::hostilePdf(which).bytes);
    put("pdf_export", "raw.pdf",
        test::rawPdf({ test::RawPage { .fills = { { QRectF(10, 10, 50, 50), Qt::red } } },
            test::RawPage {
                .mediaBox = QRectF(-100, 50, 300, 200), .cropBox = QRectF(-50, 60, 100, 100), .rotate = 270 } }));
    put("pdf_export", "text.pdf", textPdf(3, false));
    put("pdf_export", "landscape.pdf", textPdf(1, true));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Exits with 2 when the folder argument is missing, after the application object is already
    // built.
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    // Decoded from the local 8-bit encoding, so a path with non-ASCII characters is read as the
    // shell passed it.
    g_root = QString::fromLocal8Bit(argv[1]);
    librarySeeds();
    pngSeeds();
    pdfSeeds();
    return 0;
}
