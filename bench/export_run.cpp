// SPDX-License-Identifier: GPL-3.0-or-later
// One export as the program does it: open the PDF, one stamp on every page,
// save. With --memory, prints the process's peak resident size and the
// size before opening the document, in KiB.
// Usage: bench_export_run <in.pdf> <stamp.png> <out.pdf> x y w h [--memory]
#include "document/PDFExporter.h"
#include "platform/HugePageHeap.h"
#include "platform/PdfDocument.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

using namespace markwell;

namespace {

long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 8) {
        std::fprintf(stderr, "usage: bench_export_run <in.pdf> <stamp.png> <out.pdf> x y w h [--memory]\n");
        return 2;
    }
    // What the process holds before any work (libraries, Qt), so the
    // export's own share can be told apart.
    const long baseline = peakResidentKiB();
    const auto opened = PdfDocument::open(args[1]);
    QFile pngFile(args[2]);
    if (!opened || !pngFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the inputs\n");
        return 1;
    }
    const auto& document = opened.value();
    const QByteArray png = pngFile.readAll();
    const QRectF rect(args[4].toDouble(), args[5].toDouble(), args[6].toDouble(), args[7].toDouble());
    StampPageMap map;
    for (qint64 i = 0; i < document->pageCount(); ++i)
        insertStamp(map, StampItem(i, rect, rect.width() / rect.height(), png));
    if (const auto saved = PDFExporter::save(*document, map, args[3]); !saved) {
        std::fprintf(stderr, "%s\n", qPrintable(saved.error().description()));
        return 1;
    }
    if (args.contains(QStringLiteral("--memory")))
        std::printf("%ld %ld\n", peakResidentKiB(), baseline);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program sets it up.
    useHugePageHeap();
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fputs("the export failed\n", stderr);
    }
    return 1;
}
