// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes opening a PDF and exporting it with a stamp on every page: an
// export that reports success must read back with the same pages and page
// geometry and pass the exporter's own check, and leave the document as it
// was.
#include "document/PDFExporter.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"
#include "platform/PdfStamper.h"
#include "platform/WrittenPdfCheck.h"

#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <cstdlib>

using namespace markwell;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "round trip failed: %s\n", what);
    std::abort();
}

QImage stampImage()
{
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(qRgba(200, 30, 30, 255));
    image.setPixel(0, 0, qRgba(0, 0, 0, 0)); // so a soft mask is written too
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto opened = PdfDocument::openData(bytes, QStringLiteral("fuzz.pdf"));
    if (!opened || opened.value()->pageCount() > 200)
        return 0;
    const auto& document = opened.value();

    PdfStampJob job;
    job.images = { encodeImage(stampImage()) };
    for (qint64 i = 0; i < document->pageCount(); ++i) {
        const QRectF crop = document->page(i)->geometry.cropBox;
        const QRectF rect(crop.center(), crop.size() / 4);
        job.drawingsByPage[i] = { { 0, stampImageMatrix(document->page(i)->geometry, rect) } };
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const auto outcome = writeStampedPdf(*document, job, out);
    if (!outcome)
        return 0; // reported as a failure: nothing claims to be saved
    const QByteArray& written = out.data();
    if (const auto checked = checkWrittenPdf(written.constData(), size_t(written.size()), outcome.value().expected);
        !checked)
        fail(qPrintable(checked.error().reason()));
    const auto reopened = PdfDocument::openData(written);
    if (!reopened || reopened.value()->pageCount() != document->pageCount())
        fail("page count");
    for (qint64 i = 0; i < document->pageCount(); ++i)
        if (reopened.value()->page(i)->geometry != document->page(i)->geometry)
            fail("page geometry");

    // The export leaves the open document as it was: a second one writes
    // the same objects again (only the file identifier and dates differ).
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    if (!writeStampedPdf(*document, job, second) || second.data().size() != written.size())
        fail("a second export differs from the first");
    return 0;
}
