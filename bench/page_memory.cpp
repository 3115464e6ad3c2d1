// SPDX-License-Identifier: GPL-3.0-or-later
// Memory after paging: Markwell's window opens a long PDF and shows its
// pages one after another, each until it is painted sharp; then prints the
// resident memory of the process and of its render worker. The peer is
// bench_minimal_viewer.
//
//   bench_page_memory make FILE PAGES    writes a text PDF of PAGES pages
//   bench_page_memory markwell FILE N    pages through N pages; prints "rss_kib worker_rss_kib"
#include "model/DocumentActions.h"
#include "platform/HugePageHeap.h"
#include "platform/PdfRenderer.h"
#include "ui/ContentView.h"
#include "view/PdfPageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace markwell;

namespace {

qint64 residentKib(qint64 pid)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// A page that never turns sharp must end the run with what it saw, not
// hang it: after a minute without success the state goes to stderr.
void waitUntil(const std::function<bool()>& done, const std::function<QString()>& state)
{
    QElapsedTimer waited;
    waited.start();
    QTimer tick;
    tick.start(1000);
    while (!done()) {
        if (waited.elapsed() > 60000) {
            std::fprintf(stderr, "stalled: %s\n", qPrintable(state()));
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

int makePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF());
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString words = QStringLiteral(
        "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore "
        "magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea "
        "commodo ");
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        p.drawText(QPointF(56, 40), QStringLiteral("Seite %1").arg(page + 1));
        for (int line = 0; line < 40; ++line) {
            const int start = (line * 37 + page * 11) % (words.size() - 90);
            p.drawText(QPointF(56, 80 + line * 16), words.mid(start, 90));
        }
    }
    return p.end() ? 0 : 1;
}

int pageMarkwell(const QString& path, int pages)
{
    QTemporaryDir home;
    for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(name, QFile::encodeName(home.path()));
    ContentView window;
    window.resize(1220, 800); // the former minimum, so figures stay comparable
    window.show();
    window.workspace().document()->openPDFFile(path);
    PdfPageView* view = nullptr;
    const auto state = [&] {
        if (!view)
            return QStringLiteral("no page view");
        const auto failure = view->renderer().failure(view->currentPageIndex());
        return QStringLiteral("workspace at %1, view at %2, sharp %3, renderer idle %4, rendering %5, failure %6, "
                              "prepared %7")
            .arg(window.workspace().currentPageIndex())
            .arg(view->currentPageIndex())
            .arg(view->isShowingSharpPage())
            .arg(view->renderer().isIdle())
            .arg(view->renderer().renderingPage())
            .arg(failure ? int(*failure) : -1)
            .arg(view->document() && view->document()->isPrepared());
    };
    waitUntil(
        [&] {
            view = window.findChild<PdfPageView*>();
            return view && view->isShowingSharpPage();
        },
        state);
    for (int page = 1; page <= pages; ++page) {
        window.workspace().setCurrentPageIndex(page);
        waitUntil([&] { return view->currentPageIndex() == page && view->isShowingSharpPage(); },
            [&] { return QStringLiteral("page %1: ").arg(page) + state(); });
    }
    waitUntil([&] { return view->renderer().isIdle(); }, state);
    std::printf("%lld %lld\n", residentKib(0), residentKib(view->renderer().workerProcessId()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program sets it up, which decides how much stays resident.
    markwell::useHugePageHeap();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: bench_page_memory make|markwell FILE COUNT\n", stderr);
        return 2;
    }
    const QString& mode = args.at(1);
    const int count = args.at(3).toInt();
    if (mode == QLatin1String("make"))
        return makePdf(args.at(2), count);
    if (mode == QLatin1String("markwell"))
        return pageMarkwell(args.at(2), count);
    return 2;
}
