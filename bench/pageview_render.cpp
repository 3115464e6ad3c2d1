// SPDX-License-Identifier: GPL-3.0-or-later
// Page view speed: (a) page change to the sharp page painted, for pages not
// seen before, against poppler rendering the same page at the same pixel size
// in this process; (b) the same for the next page once it was rendered ahead.
#include "platform/PdfDocument.h"
#include "platform/PdfRenderer.h"
#include "view/PdfPageView.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace markwell;

namespace {

constexpr int kPages = 26;
const QSize kPixels(1100, 1424); // US Letter at the size the issue measured

// Dense running text, one column, like a typical letter or report page.
void drawTextPage(QPainter& p, int page)
{
    QFont font(QStringLiteral("Inter"), 9);
    p.setFont(font);
    const QString words = QStringLiteral(
        "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore "
        "magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo "
        "consequat Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla ");
    p.drawText(QRectF(56, 40, 500, 24), QStringLiteral("Seite %1").arg(page + 1));
    for (int line = 0; line < 62; ++line) {
        const int start = (line * 37 + page * 11) % (words.size() - 90);
        p.drawText(QPointF(56, 80 + line * 11.2), words.mid(start, 96));
    }
}

// Vector drawing with gradients, transparency, curves and some text, like a
// chart-heavy or plan page.
void drawMixedPage(QPainter& p, int page)
{
    QRandomGenerator rng(1000 + page);
    p.setRenderHint(QPainter::Antialiasing);
    // Short curves, thin lines and small shapes, as in a plan or a chart;
    // page-wide translucent strokes would make poppler take seconds.
    for (int i = 0; i < 400; ++i) {
        const QPointF at(rng.bounded(560), rng.bounded(740));
        QPainterPath path;
        path.moveTo(at);
        for (int k = 0; k < 3; ++k)
            path.cubicTo(at + QPointF(rng.bounded(60), rng.bounded(60)), at + QPointF(rng.bounded(60), rng.bounded(60)),
                at + QPointF(rng.bounded(60), rng.bounded(60)));
        const QColor c = QColor::fromHsv(rng.bounded(360), 200, 220);
        p.setPen(QPen(c.darker(), 0.3 + rng.bounded(20) / 10.0));
        p.setBrush(i % 4 == 0 ? QBrush(c) : Qt::NoBrush);
        p.drawPath(path);
    }
    for (int i = 0; i < 12; ++i) {
        const QRectF r(rng.bounded(500), rng.bounded(700), 40 + rng.bounded(80), 20 + rng.bounded(80));
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor::fromHsv(rng.bounded(360), 180, 230));
        g.setColorAt(1, QColor::fromHsv(rng.bounded(360), 180, 160));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, 6, 6);
    }
    p.setPen(QPen(QColor(0, 0, 0, 120), 0.3));
    for (int x = 36; x < 600; x += 12)
        p.drawLine(QPointF(x, 24), QPointF(x, 770));
    p.setFont(QFont(QStringLiteral("Inter"), 7));
    p.setPen(Qt::black);
    for (int i = 0; i < 60; ++i)
        p.drawText(QPointF(rng.bounded(560), 20 + rng.bounded(770)), QStringLiteral("Messpunkt %1").arg(i));
}

QByteArray makePdf(const QString& path, void (*draw)(QPainter&, int))
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF());
    QPainter p(&writer);
    for (int page = 0; page < kPages; ++page) {
        if (page > 0)
            writer.newPage();
        draw(p, page);
    }
    p.end();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds for poppler alone to render the page at the view's pixel size.
double popplerFloor(Poppler::Document& doc, int index, QSize pixels)
{
    // Fetching the page is part of rendering it, for the view's worker too.
    QElapsedTimer t;
    t.start();
    std::unique_ptr<Poppler::Page> page = doc.page(index);
    const QSizeF pts = page->pageSizeF();
    const QImage image
        = page->renderToImage(72.0 * pixels.width() / pts.width(), 72.0 * pixels.height() / pts.height());
    const double ms = t.nsecsElapsed() / 1e6;
    if (image.size() != pixels)
        std::fprintf(stderr, "poppler gave %dx%d\n", image.width(), image.height());
    return ms;
}

// Sleeps in the event loop until `done`; a coarse timer wakes it for
// conditions no event announces (the renderer going idle). Never spins, so the
// worker thread has the machine's cores to itself.
void waitUntil(const std::function<bool()>& done, bool poll = false)
{
    QTimer wake;
    if (poll) {
        wake.setInterval(2);
        wake.start();
    }
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Milliseconds from goToPage to the end of the first paint showing it sharp;
// `delivered` gets the time the rendered image reached the UI thread (or 0
// when it came from the cache).
double timePageChange(PdfPageView& view, qint64 index, double* delivered = nullptr)
{
    bool painted = false;
    double ms = 0, arrived = 0;
    QElapsedTimer t;
    auto c = QObject::connect(&view, &PdfPageView::pagePainted, &view, [&](qint64 page, bool sharp) {
        if (page == index && sharp && !painted) {
            ms = t.nsecsElapsed() / 1e6;
            painted = true;
        }
    });
    auto r = QObject::connect(&view.renderer(), &PdfRenderer::pageRendered, &view, [&](qint64 page, const QImage&) {
        if (page == index && arrived == 0)
            arrived = t.nsecsElapsed() / 1e6;
    });
    t.start();
    view.goToPage(index);
    waitUntil([&] { return painted; });
    QObject::disconnect(c);
    QObject::disconnect(r);
    if (delivered)
        *delivered = arrived;
    return ms;
}

struct Figures {
    double floor, unseen, prefetched, prefetchedMax;
};

Figures measure(const QString& name, const QByteArray& bytes)
{
    auto opened = PdfDocument::openData(bytes, name);
    if (!opened)
        qFatal("cannot open the generated %s", qPrintable(name));
    std::shared_ptr<PdfDocument> document = std::move(opened).value();
    std::unique_ptr<Poppler::Document> poppler = Poppler::Document::loadFromData(bytes);
    poppler->setRenderHint(Poppler::Document::Antialiasing);
    poppler->setRenderHint(Poppler::Document::TextAntialiasing);

    PdfPageView view;
    // Fitted, the page image is exactly kPixels at device pixel ratio 1.
    view.resize(kPixels.width() + 2 * int(kPageMargin), kPixels.height() + 2 * int(kPageMargin));
    view.setDocument(document);
    view.show();
    waitUntil([&] { return view.isShowingSharpPage() && view.renderer().isIdle(); }, true);
    const QSize pixels = renderPixelSize(view.viewLayout(), view.viewport()->devicePixelRatioF());
    if (pixels != kPixels)
        std::fprintf(stderr, "page image is %dx%d\n", pixels.width(), pixels.height());
    popplerFloor(*poppler, 0, pixels); // warm-up: fonts, as the worker did for page 0

    std::vector<double> floors, unseen, next, delivered;
    // Jumps of three pages land on pages neither shown nor rendered ahead.
    for (int index = 3; index + 1 < kPages; index += 3) {
        // Alternate which goes first so neither gains from the other's warm caches.
        double arrived = 0;
        const bool floorFirst = (index / 3) % 2 == 1;
        if (floorFirst)
            floors.push_back(popplerFloor(*poppler, index, pixels));
        unseen.push_back(timePageChange(view, index, &arrived));
        delivered.push_back(arrived);
        if (!floorFirst) {
            waitUntil([&] { return view.renderer().isIdle(); }, true);
            floors.push_back(popplerFloor(*poppler, index, pixels));
        }
        waitUntil([&] { return view.renderer().isIdle(); }, true); // neighbours rendered ahead
        next.push_back(timePageChange(view, index + 1));
        waitUntil([&] { return view.renderer().isIdle(); }, true);
    }
    const Figures f { median(floors), median(unseen), median(next), *std::max_element(next.begin(), next.end()) };
    std::printf("%-12s poppler %7.2f ms | (a) unseen page %7.2f ms (ratio %.2f) | (b) next page %6.2f ms "
                "(max %.2f)\n",
        qPrintable(name), f.floor, f.unseen, f.unseen / f.floor, f.prefetched, f.prefetchedMax);
    std::printf("%-12s (a) image on the UI thread after %7.2f ms (median)\n", qPrintable(name), median(delivered));
    std::fflush(stdout);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray text = makePdf(dir.filePath(QStringLiteral("text.pdf")), drawTextPage);
    const QByteArray mixed = makePdf(dir.filePath(QStringLiteral("mixed.pdf")), drawMixedPage);
    std::printf("page image %dx%d px, %d pages per document, medians over %d page changes\n", kPixels.width(),
        kPixels.height(), kPages, (kPages - 2) / 3);
    const Figures t = measure(QStringLiteral("text"), text);
    const Figures m = measure(QStringLiteral("mixed"), mixed);
    // The worse of the two documents counts.
    const double ratio = std::max(t.unseen / t.floor, m.unseen / m.floor);
    std::printf(
        "(b) next page after prefetch, worst median: %.2f ms (goal 16)\n", std::max(t.prefetched, m.prefetched));
    std::printf("ratio vs renderer: %.2f\n", ratio);
    return 0;
}
