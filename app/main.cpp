// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: checks for a display, then opens the main window, with the
// PDF file given on the command line, if any.
#include "app/MainWindow.h"
#include "app/StampCommand.h"
#include "app/TerminationHandler.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "platform/HugePageHeap.h"
#include "platform/PdfDocument.h"
#include "platform/PdfRenderer.h"
#include "platform/QtTranslations.h"
#include "ui/ContentView.h"
#include "view/PdfPageView.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <optional>

namespace {

const char noDisplayText[] = "Markwell needs a graphical display, but none could be opened.\n"
                             "Start it from a desktop session, or under a virtual display:\n"
                             "  xvfb-run -a scripts/run\n";

// Qt ends the process with a fatal message when no platform plugin can
// connect; say what to do instead of aborting with a core dump.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) {
        std::fputs(noDisplayText, stderr);
        std::_Exit(2);
    }
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

const char usageText[] = "Aufruf: markwell [DATEI.pdf]\n"
                         "        markwell --last\n"
                         "        markwell stamp [OPTIONEN] EINGABE.pdf -o AUSGABE.pdf\n"
                         "\n"
                         "Ohne \"stamp\" öffnet Markwell sein Fenster, mit DATEI.pdf gleich mit dieser\n"
                         "Datei, mit --last mit der zuletzt geöffneten PDF-Datei. \"markwell stamp\"\n"
                         "stempelt PDF-Dateien ohne Fenster; Näheres: markwell stamp --help\n"
                         "\n"
                         "Optionen:\n"
                         "  -h, --help     diese Hilfe\n"
                         "  --version      die Version von Markwell\n"
                         "  --last         die zuletzt geöffnete PDF-Datei öffnen\n"
                         "\n"
                         "Handbuch: man markwell\n";

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Markwell"));
    QCoreApplication::setOrganizationName(QStringLiteral("Markwell"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MARKWELL_VERSION));
}

// The command line's output is its own lines; Qt's notes (such as a missing
// runtime folder) are not for its reader.
void quietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Stamping from the command line draws the built-in stamps with fonts but
// never shows anything, so it runs on the offscreen platform: no display.
int runStamp(int argc, char** argv)
{
    // The arguments as the system gave them, taken before Qt removes its own
    // options: file names need not be UTF-8.
    QList<QByteArray> arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessageHandler);
    setNames();
    QGuiApplication app(argc, argv);
    return markwell::runStampCommand(arguments);
}

// For the first-page benchmark: the time from its start mark (monotonic
// nanoseconds in MARKWELL_BENCH_T0) to now, as "first page: X ms".
void printMillisecondsSinceBenchmarkStart()
{
    bool ok = false;
    const qint64 start = qEnvironmentVariable("MARKWELL_BENCH_T0").toLongLong(&ok);
    timespec now {};
    if (!ok || ::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return;
    const qint64 elapsed = qint64(now.tv_sec) * 1000000000 + now.tv_nsec - start;
    std::printf("first page: %.1f ms\n", double(elapsed) / 1e6);
    std::fflush(stdout);
}

// A file manager may hand over a URL instead of a path.
QString filePathOf(const QString& argument)
{
    const QUrl url(argument);
    return QFileInfo(url.isLocalFile() ? url.toLocalFile() : argument).absoluteFilePath();
}

// The file a plain `markwell FILE` names, seen before Qt takes out its own
// options (with any of those, or anything else, there is none).
std::optional<QString> earlyFileArgument(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0')
        return std::nullopt;
    return filePathOf(QString::fromLocal8Bit(argv[1]));
}

} // namespace

int main(int argc, char** argv)
{
    markwell::useHugePageHeap();
    if (argc > 1 && std::strcmp(argv[1], "stamp") == 0)
        return runStamp(argc, argv);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("markwell " MARKWELL_VERSION "\n", stdout);
        return 0;
    }
    if (!hasDisplay()) {
        std::fputs(noDisplayText, stderr);
        return 2;
    }
    // A file given on the command line is opened, and handed to a render
    // worker started now, while Qt starts and the window is built.
    const std::optional<QString> earlyPath = earlyFileArgument(argc, argv);
    using OpenResult = markwell::Result<std::shared_ptr<markwell::PdfDocument>>;
    std::future<OpenResult> early;
    if (earlyPath) {
        // Qt takes the first thread that makes a QObject for the main
        // thread, and the early open makes some (a QFile); this thread
        // claims the role first, however the two threads are scheduled.
        QThread::currentThread();
        markwell::PdfRenderer::startWorkerAhead();
        early = std::async(std::launch::async, [path = *earlyPath]() -> OpenResult {
            using markwell::PdfDocument;
            const markwell::Result<QByteArray> bytes = PdfDocument::readFile(path);
            if (!bytes)
                return bytes.error();
            // The worker reads the bytes while qpdf parses them here; should
            // the document show others (a repaired file), the page view
            // starts a worker of its own.
            markwell::PdfRenderer::handDocumentAhead(bytes.value());
            return PdfDocument::openDataForViewing(bytes.value(), path);
        });
    }
    setNames();
    QApplication::setDesktopFileName(QStringLiteral("markwell"));
    const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationDisplayName(QStringLiteral("Markwell"));
    markwell::installQtGermanTranslations(app);

    // Qt has taken its own options out; what is left is at most one file.
    const QStringList files = app.arguments().mid(1);
    const bool reopenLast = files == QStringList { QStringLiteral("--last") };
    if (!reopenLast && (files.size() > 1 || (files.size() == 1 && files.first().startsWith(QLatin1Char('-'))))) {
        std::fputs(usageText, stderr);
        return 2;
    }

    // SIGTERM/SIGINT close the window without a question and end normally;
    // handled from before the window exists.
    markwell::TerminationHandler termination;
    markwell::MainWindow window;
    // First-page measurement: end once a document's first page is painted sharp.
    if (qEnvironmentVariableIsSet("MARKWELL_QUIT_WHEN_PAGE_SHOWN")) {
        QObject::connect(
            &window.contentView().workspace(), &markwell::Workspace::pdfDocumentChanged, &app,
            [&window, &app] {
                auto* view = window.findChild<markwell::PdfPageView*>();
                if (!view)
                    return;
                QObject::connect(view, &markwell::PdfPageView::pagePainted, &app, [&app](qint64, bool sharp) {
                    if (!sharp)
                        return;
                    printMillisecondsSinceBenchmarkStart();
                    QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
    }
    QObject::connect(&termination, &markwell::TerminationHandler::terminationRequested, &window,
        [&window] { window.contentView().setAsksBeforeClosing(false); });
    markwell::Workspace& workspace = window.contentView().workspace();
    // No save has started yet, so the document's actions are at hand.
    markwell::DocumentActions& document = *workspace.document();
    if (reopenLast) {
        // The desktop entry's action: the menus cannot list the files themselves.
        const QStringList recent = workspace.recentDocuments().paths();
        if (recent.isEmpty())
            workspace.setStatusText(QStringLiteral("Noch keine PDF-Datei zuletzt geöffnet."));
        else
            document.openPDFFile(recent.first());
    } else if (!files.isEmpty()) {
        // A file manager may hand over a URL instead of a path.
        const QString path = filePathOf(files.first());
        if (earlyPath == path) {
            // Shown first: laying the window out overlaps with qpdf's
            // parse of a long file, which the open waits for. Nothing is
            // painted before the open, which comes before the event loop.
            window.show();
            document.openPDFFile(path, early.get());
        } else {
            document.openPDFFile(path);
        }
    }
    // After the page view had its chance to take the worker (queued, as
    // the editor may set its document so).
    if (earlyPath)
        QMetaObject::invokeMethod(&app, &markwell::PdfRenderer::endWorkerAhead, Qt::QueuedConnection);
    window.show();
    // Start-up measurement: end as soon as the window has been painted once;
    // tests read the window's title and status line from the output.
    if (qEnvironmentVariableIsSet("MARKWELL_QUIT_WHEN_SHOWN"))
        QObject::connect(&window, &markwell::MainWindow::firstPainted, &app, &QApplication::quit, Qt::QueuedConnection);
    const int result = app.exec();
    if (qEnvironmentVariableIsSet("MARKWELL_PRINT_STATE")) {
        std::printf("title: %s\nstatus: %s\n", qPrintable(window.windowTitle()),
            qPrintable(window.contentView().workspace().statusText()));
    }
    return result;
}
