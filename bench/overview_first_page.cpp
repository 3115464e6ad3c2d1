// SPDX-License-Identifier: GPL-3.0-or-later
// The page overview must not slow the first page: time from opening a PDF
// to its first page painted sharp, in a window with the page overview open,
// against the same window with the overview closed, side by side.
#include "common/ScriptedDialogs.h"
#include "editor/EditorHostView.h"
#include "editor/PDFEditorView.h"
#include "model/DocumentActions.h"
#include "platform/PdfRenderer.h"
#include "ui/ContentView.h"
#include "ui/PageOverview.h"
#include "ui/PageThumbnailModel.h"
#include "view/PdfPageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace markwell;

namespace {

// Each round opens two fresh documents, one per window, so main writes 2 × kRounds documents of
// kPages pages each.
constexpr int kPages = 40;
constexpr int kRounds = 8;

// Curves, gradients and text: a page that takes poppler a while.
void drawPage(QPainter& p, int page)
{
    // The seed depends on the page, so a given page is drawn the same in every document, while
    // different pages differ.
    QRandomGenerator rng(7000 + page);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 500; ++i) {
        const QPointF at(rng.bounded(560), rng.bounded(740));
        QPainterPath path;
        path.moveTo(at);
        for (int k = 0; k < 3; ++k)
            path.cubicTo(at + QPointF(rng.bounded(60), rng.bounded(60)), at + QPointF(rng.bounded(60), rng.bounded(60)),
                at + QPointF(rng.bounded(60), rng.bounded(60)));
        const QColor c = QColor::fromHsv(rng.bounded(360), 200, 220);
        p.setPen(QPen(c.darker(), 0.3 + rng.bounded(20) / 10.0));
        // One path in four is filled as well as stroked.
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
    p.setFont(QFont(QStringLiteral("Inter"), 8));
    p.setPen(Qt::black);
    for (int i = 0; i < 60; ++i)
        p.drawText(QPointF(rng.bounded(560), 20 + rng.bounded(770)), QStringLiteral("Messpunkt %1").arg(i));
}

// At a resolution of 72, one painter unit is one PDF point. The document is finished when the
// painter goes out of scope at the end of the function.
void writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF());
    QPainter p(&writer);
    for (int page = 0; page < pages; ++page) {
        // A new page is started only between pages, so the document has exactly `pages` pages and
        // no blank one.
        if (page > 0)
            writer.newPage();
        drawPage(p, page);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sleeps in the event loop until `done`, woken by a coarse timer for
// conditions no event announces (renderers going idle).
void waitUntil(const std::function<bool()>& done)
{
    // A running 2 ms timer wakes processEvents regularly, so `done` is checked again even when no
    // event arrives.
    QTimer wake;
    wake.setInterval(2);
    wake.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Window {
    // Declared before `view`, so the dialogs are built before the view that receives their address
    // and are destroyed after it.
    test::ScriptedDialogs dialogs;
    ContentView view { &dialogs, WorkspaceSettings { false, 0.1 } };

    // Follows the editor chain without null checks, so it is valid only once the editor exists.
    // The warm-up wait tests editor() before calling this.
    PdfPageView& page() const { return *view.editor()->hostView()->pdfView(); }
    // Counts as idle only when both the page renderer and the thumbnail renderer are idle.
    bool idle() const { return page().renderer().isIdle() && view.pageThumbnails().renderer().isIdle(); }
};

// Milliseconds from opening `path` to the end of the first paint showing
// its first page sharp.
double timeFirstPage(Window& window, const QString& path)
{
    bool painted = false;
    double ms = 0;
    QElapsedTimer t;
    // The file-name check skips paints from the document still shown before the open takes effect.
    // `painted` keeps only the first qualifying paint.
    auto c = QObject::connect(&window.page(), &PdfPageView::pagePainted, &window.view, [&](qint64 page, bool sharp) {
        if (page == 0 && sharp && !painted
            && window.view.workspace().documentFileName() == QFileInfo(path).fileName()) {
            ms = t.nsecsElapsed() / 1e6;
            painted = true;
        }
    });
    // The clock starts before openPDFFile, so loading the document counts.
    t.start();
    window.view.workspace().document()->openPDFFile(path);
    waitUntil([&] { return painted; });
    // Disconnecting here stops later paints from writing into this function's finished locals.
    QObject::disconnect(c);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString warmup = dir.filePath(QStringLiteral("warmup.pdf"));
    writePdf(warmup, 2);
    QStringList files;
    for (int i = 0; i < 2 * kRounds; ++i) {
        files.append(dir.filePath(QStringLiteral("dokument-%1.pdf").arg(i)));
        writePdf(files.constLast(), kPages);
    }

    Window open;
    Window closed;
    // Both windows get the same size and warm up on the same small document, so one-time costs are
    // paid before any measurement.
    for (Window* w : { &open, &closed }) {
        w->view.resize(1280, 860);
        w->view.show();
        w->view.workspace().document()->openPDFFile(warmup);
        waitUntil([w] { return w->view.editor() && w->page().isShowingSharpPage() && w->idle(); });
    }
    // The check below requires the overview to be visible in `open` and hidden in `closed` after
    // this click, and aborts otherwise.
    closed.view.pageBar()->overviewButton()->click();
    if (!open.view.pageOverview()->isVisible() || closed.view.pageOverview()->isVisible())
        qFatal("the overview switch did not work");

    std::vector<double> withOverview, without;
    for (int round = 0; round < kRounds; ++round) {
        // Alternate which goes first, so neither gains from warm caches.
        Window* order[2] = { &open, &closed };
        // On odd rounds the closed-overview window goes first.
        if (round % 2)
            std::swap(order[0], order[1]);
        for (Window* w : order) {
            // Each window gets its own unopened file: in round 3 the open window gets files[6] and
            // the closed one files[7].
            const double ms = timeFirstPage(*w, files[2 * round + (w == &closed)]);
            (w == &open ? withOverview : without).push_back(ms);
            // Thumbnails and neighbours finish before the next measurement.
            waitUntil([w] { return w->idle(); });
        }
    }
    // Counts the thumbnails the open window rendered, read after the last round.
    const int thumbnails = int(open.view.pageThumbnails().renderedRows().size());
    std::printf("%d pages per document, medians over %d openings; %d thumbnails rendered in the open overview\n",
        kPages, kRounds, thumbnails);
    std::printf("first page, overview open:   %8.2f ms\n", median(withOverview));
    std::printf("first page, overview closed: %8.2f ms\n", median(without));
    std::printf("ratio overview open vs closed: %.3f (goal <= 1.10)\n", median(withOverview) / median(without));
    return 0;
}
