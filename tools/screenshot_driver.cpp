// SPDX-License-Identifier: GPL-3.0-or-later
// Brings the main window into the states tools/screenshots records and saves
// a picture of each: empty, a document with two stamps, the library grid with
// an imported and renamed stamp, the question about unsaved stamps, a document with a long
// file name (the whole status line), a turned stamp multiplied over text, the export splash.
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "editor/EditorHostView.h"
#include "editor/PDFEditorView.h"
#include "model/DocumentActions.h"
#include "ui/Appearance.h"
#include "ui/ContentView.h"
#include "ui/LibraryGrid.h"
#include "ui/PageThumbnailModel.h"
#include "ui/Sidebar.h"
#include "ui/TextStampDesigner.h"
#include "view/PdfPageView.h"
#include "view/QtFileDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace markwell;

namespace {

// Runs the event loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

bool save(QWidget* window, const QString& dir, const QString& name)
{
    window->repaint();
    const QString path = QDir(dir).filePath(name);
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Scripted file dialogs, but the real question about unsaved stamps.
class ShotDialogs final : public FileDialogs {
public:
    explicit ShotDialogs(QWidget* parent)
        : m_real(parent)
    {
    }
    test::ScriptedDialogs scripted;
    std::optional<QString> chooseFileToOpen(const QString& title, const QString& filter) override
    {
        return scripted.chooseFileToOpen(title, filter);
    }
    std::optional<QString> chooseFileToSave(
        const QString& title, const QString& filter, const QString& name, const QString& folder) override
    {
        return scripted.chooseFileToSave(title, filter, name, folder);
    }
    UnsavedWorkAnswer askToSaveChanges(const QString& documentName) override
    {
        return m_real.askToSaveChanges(documentName);
    }

private:
    QtFileDialogs m_real;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("Markwell"));
    QApplication::setOrganizationName(QStringLiteral("Markwell"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir files;
    if (!files.isValid())
        return 1;

    const QString pdf = test::writeFixturePdf(files.path(),
        { test::FixturePage { { 0, 0, 595, 842 }, {}, 0, QStringLiteral("Rechnung 2026-0147 - Seite 1") },
            test::FixturePage { { 0, 0, 595, 842 }, {}, 0, QStringLiteral("Seite 2") } },
        { QStringLiteral("rechnung.pdf") });
    const QString png = QDir(files.path()).filePath(QStringLiteral("Firmenstempel.png"));
    {
        QFile file(png);
        if (!file.open(QIODevice::WriteOnly) || file.write(test::makePng(480, 240, true, 0x1f6fd1)) <= 0)
            return 1;
    }

    QMainWindow window;
    ShotDialogs shotDialogs(&window);
    test::ScriptedDialogs& dialogs = shotDialogs.scripted;
    auto* content = new ContentView(&shotDialogs, WorkspaceSettings { true, 60.0 });
    window.setCentralWidget(content);
    window.resize(1440, 900);
    window.show();
    Workspace& ws = content->workspace();
    settle(800);
    bool ok = save(&window, out, QStringLiteral("1-empty.png"));

    // A document with two stamps, the second one selected.
    dialogs.answers = { pdf };
    ws.document()->openPDF();
    const auto presets = ws.stampLibrary().presets();
    if (presets.size() >= 2) {
        ws.library()->chooseLibraryEntry(presets[0]);
        ws.document()->addStampToCurrentPage(presets[0]);
        const QList<StampItem>& placed = ws.placements().stampsOnPage(0);
        if (!placed.isEmpty()) {
            const StampItem first = placed.first();
            ws.changeStampRect(first.id(), 0, first.rect.translated(-150, 220), StampRectChange {});
        }
        ws.library()->chooseLibraryEntry(presets[2 % presets.size()]);
        ws.document()->addStampToCurrentPage(presets[2 % presets.size()]);
    }
    waitFor(
        [&] {
            return content->editor() && content->editor()->hostView()->pdfView()->isShowingSharpPage()
                && content->editor()->hostView()->stampViewCount() == 2;
        },
        10000);
    settle(500);
    ok = save(&window, out, QStringLiteral("2-document.png")) && ok;

    // The library grid with an imported stamp in view, renamed as F2 does.
    dialogs.answers = { png };
    ws.library()->importStampToLibrary();
    if (const std::optional<QUuid> imported = ws.stampLibrary().selectedPresetID())
        ws.library()->renamePreset(*imported, QStringLiteral("Zahlung erhalten"));
    settle(300);
    content->sidebarColumn()->ensureWidgetVisible(content->sidebar()->findChild<LibraryGrid*>(), 0, 0);
    content->sidebarColumn()->verticalScrollBar()->setValue(
        content->sidebar()->findChild<LibraryGrid*>()->mapTo(content->sidebarColumn()->widget(), QPoint(0, 0)).y()
        - 120);
    settle(500);
    ok = save(&window, out, QStringLiteral("3-library.png")) && ok;
    content->sidebarColumn()->verticalScrollBar()->setValue(0);

    // Another document while the stamps are unsaved: the question, pictured
    // with the window behind it, then answered "Verwerfen".
    const QString longName = test::writeFixturePdf(files.path(),
        { test::FixturePage { { 0, 0, 595, 842 }, {}, 0, QStringLiteral("Jahresabschluss") } },
        { QStringLiteral("Jahresabschluss-2025-Entwurf-mit-allen-Anlagen-und-Unterschriften-mixed-10-pages.pdf") });
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        waitFor(
            [&] {
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box != nullptr;
            },
            10000);
        settle(600);
        if (!box) {
            ok = false;
            return;
        }
        const QRect area = window.frameGeometry().united(box->frameGeometry());
        const QString path = QDir(out).filePath(QStringLiteral("5-unsaved-question.png"));
        if (QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path))
            std::printf("%s\n", qPrintable(path));
        else
            ok = false;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Verwerfen"))
                button->click();
        }
    });
    ws.document()->openPDFFile(longName);

    // The long file name in full on the status line.
    window.resize(1590, 900);
    waitFor([&] { return content->editor()->hostView()->pdfView()->isShowingSharpPage(); }, 10000);
    settle(500);
    ok = save(&window, out, QStringLiteral("6-long-name.png")) && ok;

    // The text stamp designer on its first template, with the user's initials.
    const std::optional<StampPreset> chosenBefore = ws.stampLibrary().selectedPreset();
    ws.textStamps().store().setInitials(QStringLiteral("MK"));
    {
        TextStampDesigner designer(ws, &window);
        designer.show();
        settle(500);
        ok = save(&designer, out, QStringLiteral("8-text-stamp-designer.png")) && ok;
        designer.nameEdit()->setText(QStringLiteral("Eingang"));
        designer.save();
    }

    // The designed "EINGEGANGEN" stamp placed in the top-right corner of the page.
    if (const std::optional<StampPreset> stamp = ws.stampLibrary().selectedPreset()) {
        ws.document()->addStampToCurrentPage(stamp);
        StampPageMap map = ws.stampsByPage();
        if (!map[0].isEmpty()) {
            StampItem moved = map[0].last();
            // Page space is y up: the rectangle's top edge in Qt terms is its lower one.
            moved.rect.moveRight(595 - 36);
            moved.rect.moveBottom(842 - 36);
            ws.changeStampRect(moved.id(), 0, moved.rect, StampRectChange {});
            ws.setSelectedStampID(moved.id());
        }
    }
    waitFor([&] { return content->editor()->hostView()->stampViewCount() == 1; }, 10000);
    settle(500);
    ok = save(&window, out, QStringLiteral("9-text-stamp-placed.png")) && ok;

    // The placed stamp turned by 15 degrees and multiplied like ink over
    // the page's text, selected with its turn handle.
    if (ws.selectedStampID()) {
        if (const StampItem* inked = ws.placements().findStamp(0, *ws.selectedStampID())) {
            // Over the first line of text, near the page's lower-left corner;
            // the turn then keeps it on the page.
            const QRectF over(24, 12, inked->rect.width(), inked->rect.height());
            ws.changeStampRect(inked->id(), 0, over, StampRectChange {});
        }
        ws.document()->turnSelectedStamp(-15);
        ws.document()->setSelectedStampOpacity(0.85);
        ws.document()->setSelectedStampBlend(StampBlend::Multiply);
    }
    settle(500);
    ok = save(&window, out, QStringLiteral("10-inked-stamp.png")) && ok;

    // Back to the imported stamp and a document without changes.
    for (int step = 0; step < 8 && ws.hasUnsavedChanges(); ++step)
        ws.document()->undo();
    if (chosenBefore)
        ws.library()->chooseLibraryEntry(*chosenBefore);

    // The page overview: six pages, three of them carrying stamps, one with
    // two; the third page shown.
    QList<test::FixturePage> overviewPages;
    for (int i = 1; i <= 6; ++i)
        overviewPages.append(
            test::FixturePage { { 0, 0, 595, 842 }, {}, 0, QStringLiteral("Vertrag - Seite %1").arg(i) });
    ws.document()->openPDFFile(test::writeFixturePdf(files.path(), overviewPages, { QStringLiteral("vertrag.pdf") }));
    for (const qint64 page : { 0, 2, 2, 3 }) {
        ws.setCurrentPageIndex(page);
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
    }
    ws.setCurrentPageIndex(2);
    waitFor(
        [&] {
            const PageThumbnailModel& thumbnails = content->pageThumbnails();
            for (int row = 0; row < thumbnails.rowCount(); ++row) {
                if (thumbnails.thumbnail(row).isNull())
                    return false;
            }
            return thumbnails.rowCount() == 6 && content->editor()->hostView()->pdfView()->isShowingSharpPage()
                && content->editor()->hostView()->pdfView()->currentPageIndex() == 2;
        },
        20000);
    settle(500);
    ok = save(&window, out, QStringLiteral("7-page-overview.png")) && ok;

    // The splash, a moment after it started.
    ws.beginExportFlow();
    settle(1500);
    ok = save(&window, out, QStringLiteral("4-splash.png")) && ok;
    return ok ? 0 : 1;
}
