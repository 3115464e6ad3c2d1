// SPDX-License-Identifier: GPL-3.0-or-later
// A text stamp with page fields ("Seite 3 von 100") on every page of a PDF,
// saved as the window saves it; and what the benchmark compares it with.
// Usage:
//   bench_text_stamp_pages <in.pdf> <out.pdf>      the copy, as we write it
//   bench_text_stamp_pages --one <out.pdf>         one such stamp on a blank page
//   bench_text_stamp_pages --overlay <out.pdf> N   N pages with the stamp's text
//                                                  as PDF text (for qpdf --overlay)
#include "document/PDFExporter.h"
#include "document/TextPlacements.h"
#include "library/TextStampImage.h"
#include "platform/PdfDocument.h"

#include <QDir>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

using namespace markwell;

namespace {

const QPointF stampCorner(320, 700); // lower left, points on an A4 page

TextStampSource source()
{
    TextStampSource source;
    source.definition = textstamp::fromLineText(QStringLiteral("EINGEGANGEN|{Datum}|Seite {Seite} von {Seiten}"));
    source.name = QStringLiteral("Eingang");
    source.values.now = QDateTime(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc());
    return source;
}

int stampEveryPage(const QString& in, const QString& out)
{
    const auto opened = PdfDocument::open(in);
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error().description()));
        return 1;
    }
    const PdfDocument& document = *opened.value();
    const TextStampSource text = source();
    const QSizeF size = textStampSize(text.definition, filledLines(text, 0, document.pageCount(), std::nullopt));
    StampPageMap map;
    TextStampSources sources;
    for (qint64 i = 0; i < document.pageCount(); ++i) {
        // The picture the window would show; the save draws every page's own.
        StampItem item(i, QRectF(stampCorner, size), size.width() / size.height(), {});
        sources.insert(item.id(), text);
        insertStamp(map, item);
    }
    const auto finished = finishTextStamps(document, map, sources, {});
    if (!finished) {
        std::fprintf(stderr, "%s\n", qPrintable(finished.error().description()));
        return 1;
    }
    if (const auto saved = PDFExporter::save(document, finished.value().stampsByPage, out); !saved) {
        std::fprintf(stderr, "%s\n", qPrintable(saved.error().description()));
        return 1;
    }
    return 0;
}

void writePages(const QString& path, int pages, bool withText)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins({});
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!withText)
        return;
    const TextStampSource text = source();
    const QSizeF size = textStampSize(text.definition, filledLines(text, 0, pages, std::nullopt));
    const double pageHeight = QPageSize(QPageSize::A4).size(QPageSize::Point).height();
    const QRectF rect(QPointF(stampCorner.x(), pageHeight - stampCorner.y() - size.height()), size);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        const QStringList lines = filledLines(text, page, pages, std::nullopt);
        painter.setPen(QPen(text.definition.colour, 2));
        painter.drawRoundedRect(rect.adjusted(2, 2, -2, -2), 4, 4);
        double y = rect.top() + 6;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double lineSize = text.definition.lines[i].size;
            painter.setFont(textStampFont(text.definition.lines[i].weight, lineSize));
            painter.drawText(QRectF(rect.left(), y, rect.width(), lineSize * 1.3), Qt::AlignCenter, lines[i]);
            y += lineSize * 1.3;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("--one")) {
        QTemporaryDir dir;
        const QString blank = dir.filePath(QStringLiteral("blank.pdf"));
        writePages(blank, 1, false);
        return stampEveryPage(blank, args[2]);
    }
    if (args.size() >= 4 && args[1] == QStringLiteral("--overlay")) {
        writePages(args[2], args[3].toInt(), true);
        return 0;
    }
    if (args.size() >= 3 && !args[1].startsWith(QLatin1Char('-')))
        return stampEveryPage(args[1], args[2]);
    std::fprintf(
        stderr, "usage: bench_text_stamp_pages <in.pdf> <out.pdf> | --one <out.pdf> | --overlay <out.pdf> N\n");
    return 2;
}
