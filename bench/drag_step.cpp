// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one drag step with 200 stamps on the page: mouse move → frame
// reported → queued call → workspace's undo step extended (merge) → model
// changes one rectangle → host updates that one view, measured as UI-thread
// CPU time; then the same step with its repaint.
// Also checks that no step renders the page again or reads a file.
#include "common/PlacedStamps.h"
#include "common/ScriptedDialogs.h"
#include "editor/EditorHostView.h"
#include "editor/EditorOverlayView.h"
#include "editor/InteractiveStampView.h"
#include "editor/PDFEditorView.h"
#include "editor/StampGeometry.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "platform/PdfRenderer.h"
#include "view/PdfPageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace markwell;

namespace {

// Counts CPU time of the calling thread only, so waiting and work on other threads, such as a
// render worker, stay out. For example, 1 s and 500000 ns give 1000500 µs.
double threadCpuMicroseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Bytes and read calls of this process so far (/proc/self/io).
struct ReadCounters {
    // -1 stays when /proc/self/io could not be read or lacks the line.
    qint64 bytes = -1;
    qint64 calls = -1;
};

ReadCounters readCounters()
{
    ReadCounters c;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return c;
    // rchar counts the bytes of every read-like call, pipes and sockets included, and syscr counts
    // those calls; "rchar:" and "syscr:" are six characters each, which mid(6) skips.
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            c.bytes = line.mid(6).trimmed().toLongLong();
        if (line.startsWith("syscr:"))
            c.calls = line.mid(6).trimmed().toLongLong();
    }
    return c;
}

void writeTextPdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    const int lineHeight = painter.fontMetrics().height();
    // Stops before a line would run past the page's bottom edge, so the text fills exactly one
    // page.
    for (int i = 0; i * lineHeight < writer.height() - lineHeight; ++i)
        painter.drawText(0, (i + 1) * lineHeight,
            QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, 0123456789").arg(i));
}

QImage stampImage(int i)
{
    QImage image(240, 80, QImage::Format_ARGB32);
    // Hue steps of 37 degrees give each of the 200 stamps its own hue; alpha 200 keeps each partly
    // transparent.
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220, 200));
    return image;
}

struct Stats {
    double mean = 0, median = 0, p95 = 0;
};

// Takes the samples by value because it sorts them.
Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    for (double x : v)
        s.mean += x;
    s.mean /= double(v.size());
    std::sort(v.begin(), v.end());
    // With an even count this is the upper middle value: 2000 samples give index 1000.
    s.median = v[v.size() / 2];
    // 2000 samples give index 2000 * 95 / 100 = 1900.
    s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // Keep the workspace's library away from the real user's folders.
    QTemporaryDir home;
    // Every folder variable points into the temporary folder, which is deleted when main returns.
    for (const char* var : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(var, home.path().toUtf8());
    // A platform set by the caller is kept; otherwise offscreen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // At least 10 steps; an argument that is no number gives 0 from atoi and so 10.
    const int steps = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    constexpr int stampCount = 200;

    const QString pdf = home.filePath(QStringLiteral("bench.pdf"));
    writeTextPdf(pdf);
    test::ScriptedDialogs dialogs;
    dialogs.answers = { pdf };
    // The scripted dialog answers the open dialog with the benchmark PDF's path.
    Workspace workspace(&dialogs, WorkspaceSettings { false, 0.1 });
    workspace.document()->openPDF();
    if (!workspace.pdfDocument()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(pdf));
        return 1;
    }

    // 200 placements spread over the page, each with its own image, placed
    // as the user places them.
    const QRectF media = workspace.pdfDocument()->page(0)->mediaBox();
    QUuid draggedID;
    for (int i = 0; i < stampCount; ++i) {
        // A grid of 10 columns and 20 rows: stamp 123 lands in column 3, row 12.
        const double x = media.left() + 20 + (i % 10) * (media.width() - 100) / 10;
        const double y = media.top() + 20 + (i / 10) * (media.height() - 60) / 20;
        const std::optional<StampItem> placed = test::placeStamp(workspace, 0, QRectF(x, y, 60, 20), stampImage(i));
        if (!placed) {
            std::fprintf(stderr, "could not place stamp %d\n", i);
            return 1;
        }
        // Stamp 100 (column 0, row 10) is the one dragged.
        if (i == stampCount / 2)
            draggedID = placed->id();
    }
    // Taken before the drag, so the end can check that the whole drag added exactly one undo step.
    const qsizetype stepsBefore = workspace.undoStack().count();

    PDFEditorView editor(workspace);
    editor.resize(900, 1000);
    editor.show();
    EditorHostView* host = editor.hostView();
    PdfPageView* pageView = host->pdfView();
    QElapsedTimer wait;
    wait.start();
    // Waits up to 30 s for the sharp page and an idle renderer, so any render counted later
    // belongs to the drag.
    while (!(pageView->isShowingSharpPage() && pageView->renderer().isIdle()) && wait.elapsed() < 30000)
        app.processEvents(QEventLoop::AllEvents, 20);
    app.processEvents();
    if (host->stampViewCount() != stampCount || !pageView->isShowingSharpPage()) {
        std::fprintf(stderr, "set-up failed: %lld stamp views, sharp page %d\n",
            static_cast<long long>(host->stampViewCount()), pageView->isShowingSharpPage());
        return 1;
    }

    // Counted from here on: page renders, single-stamp writes, and list or whole-map changes,
    // which a drag step should never cause.
    int renders = 0;
    QObject::connect(&pageView->renderer(), &PdfRenderer::pageRendered, [&renders] { ++renders; });
    int mapWrites = 0;
    int otherChanges = 0;
    const PlacementModel& model = workspace.placements();
    QObject::connect(&model, &PlacementModel::stampChanged, [&mapWrites] { ++mapWrites; });
    QObject::connect(&model, &PlacementModel::pageStampsChanged, [&otherChanges] { ++otherChanges; });
    QObject::connect(&model, &PlacementModel::stampsReset, [&otherChanges] { ++otherChanges; });

    InteractiveStampView* view = host->stampView(draggedID);
    // The press point in the overlay's upward y coordinates; send flips it with the overlay's
    // height and subtracts the view's position to get view-local points.
    const QPointF pressUp = view->frameInParent().center();
    const double overlayHeight = host->overlay()->height();
    auto send = [&](QEvent::Type type, const QPointF& up, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = flipY(up, overlayHeight) - QPointF(view->pos());
        QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    // The press before the loop makes every move below part of one drag.
    send(QEvent::MouseButtonPress, pressUp, Qt::LeftButton, Qt::LeftButton);
    app.processEvents();

    std::vector<double> logic;
    std::vector<double> withPaint;
    logic.reserve(steps);
    withPaint.reserve(steps);
    int notIdle = 0;
    int stale = 0;
    std::printf("drag step with %d stamps on the page, %d steps (UI-thread CPU time)\n", stampCount, steps);
    std::fflush(stdout);
    const ReadCounters readBefore = readCounters();
    for (int i = 0; i < steps; ++i) {
        // A circle of radius 60 around the press, one degree per step.
        const double a = i * M_PI / 180.0;
        // The circle is centred 60 to the left of the press and starts on it: step 0 adds (0, 0),
        // step 90 adds (-60, 60).
        const QPointF at = pressUp + QPointF(60 * std::cos(a) - 60, 60 * std::sin(a));
        const int writesBefore = mapWrites;
        // t0 to t1 covers only the move and its queued call; t1 to t2 adds the repaint.
        const double t0 = threadCpuMicroseconds();
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        // The queued call; the host follows the model's signal at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const double t1 = threadCpuMicroseconds();
        app.processEvents(); // the repaint of what moved
        const double t2 = threadCpuMicroseconds();
        logic.push_back(t1 - t0);
        withPaint.push_back(t2 - t0);
        if (!pageView->renderer().isIdle())
            ++notIdle;
        // A step whose frame rounds to the last one changes nothing and
        // announces nothing; every step must leave model and view agreeing.
        const QRectF stored = model.findStamp(0, draggedID)->rect;
        // A step may write nothing when its frame rounds to the last one, so only more than one
        // write counts; the view's stamp, the model and the frame mapped back to page units must
        // also agree.
        if (mapWrites > writesBefore + 1 || view->stamp().rect != stored
            || stored != pageView->convertRectToPage(view->frameInParent()))
            ++stale;
    }
    // Read before the release, so only the moves' reads are counted.
    const ReadCounters readAfter = readCounters();
    std::fflush(stdout);
    // The release ends the drag; the undo count checked below is taken after it.
    send(QEvent::MouseButtonRelease, pressUp, Qt::LeftButton, Qt::NoButton);
    app.processEvents();

    const Stats l = stats(logic);
    const Stats p = stats(withPaint);
    std::printf(
        "  move → report → queued call → undo step merged → one view: mean %.1f µs, median %.1f µs, p95 %.1f µs\n",
        l.mean, l.median, l.p95);
    std::printf(
        "  the same plus repaint (offscreen, software):                  mean %.1f µs, median %.1f µs, p95 %.1f µs\n",
        p.mean, p.median, p.p95);
    std::printf("  page renders during the drag: %d; steps with a render pending: %d\n", renders, notIdle);
    // The event loop reads 8 bytes from its wake-up descriptor per turn; a
    // page file read would show as kilobytes beyond those.
    const qint64 bytes = readAfter.bytes - readBefore.bytes;
    const qint64 calls = readAfter.calls - readBefore.calls;
    std::printf("  read during the drag: %lld bytes in %lld calls, %lld bytes beyond 8-byte wake-ups "
                "(incl. this counter's own read)\n",
        static_cast<long long>(bytes), static_cast<long long>(calls), static_cast<long long>(bytes - 8 * calls));
    std::printf(
        "  steps after which model and view disagreed: %d; steps that changed the model: %d\n", stale, mapWrites);
    std::printf("  list or whole-map changes during the drag: %d; undo steps after it: %d\n", otherChanges,
        static_cast<int>(workspace.undoStack().count() - stepsBefore));
    std::printf("drag step mean: %.3f ms (goal well under 1 ms)\n", l.mean / 1000.0);
    const bool oneStep = workspace.undoStack().count() == stepsBefore + 1;
    // Exit code 2 means a check failed; 1 is kept for a set-up failure.
    return (renders == 0 && notIdle == 0 && stale == 0 && otherChanges == 0 && oneStep) ? 0 : 2;
}
