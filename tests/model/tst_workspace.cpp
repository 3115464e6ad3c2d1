// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace's actions and status texts, driven through scripted dialogs
// and real PDF files, and the history of placement steps.
#include "common/ManualScheduler.h"
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/SignedPdf.h"
#include "common/TestEnvironment.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "platform/TurnedFrame.h"
#include "platform/WhiteBackground.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

// Drives a Workspace through whole user flows with Qt Test. Each slot builds a workspace whose
// ScriptedDialogs answer the file, password, unsaved-work and white-removal dialogs from queued
// answers and record what was asked. Most slots write real PDFs and PNGs into one shared temporary
// folder, then read back status texts, the page map of placements, the undo stack and files on
// disk. Actions go through workspace.document() and workspace.library(), which hand out nothing
// while the export splash shows. Slots that must end the splash at a chosen moment install a
// ManualScheduler; the others wait with QTRY_ macros.
Q_DECLARE_METATYPE(markwell::test::FixturePage)
Q_DECLARE_METATYPE(markwell::UnsavedWorkAnswer)

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

namespace {

// Builds an opaque picture of one colour. The ARGB32 format has an alpha channel, but every pixel
// gets full alpha from the QColor. Placement tests need only its size, which sets the aspect
// ratio: 400 × 200 gives 2.
QImage solidImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 90, 200));
    return image;
}

// Reads the whole file, or returns an empty array when it cannot be opened. A missing output then
// fails a later contains() or signature check instead of stopping the slot.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Settings for a test workspace. The flag turns the export splash on or off, and the second field
// is the same in every slot. With the splash off, beginExportFlow saves at once, as
// exportWithoutSplash shows.
WorkspaceSettings quickSplash(bool enabled = true)
{
    return WorkspaceSettings { enabled, 0.05 };
}

} // namespace

// All slots share m_dir. Files one slot writes stay there for the later ones, and default names
// such as doc.pdf are written again by several slots.
class TestWorkspace : public QObject {
    Q_OBJECT
private:
    // Created with the object and checked in initTestCase. QTemporaryDir removes it with
    // everything inside when the object goes.
    QTemporaryDir m_dir;

    // Writes a fixture PDF with the given pages into m_dir and returns its path. A default
    // FixturePage is a plain page, so { {}, {} } gives two of them.
    QString pdf(const QList<FixturePage>& pages, const QString& name = QStringLiteral("doc.pdf"))
    {
        return markwell::test::writeFixturePdf(m_dir.path(), pages, { name });
    }

    // A workspace with `path` open on page `page`.
    void open(Workspace& workspace, ScriptedDialogs& dialogs, const QString& path)
    {
        // The path must be queued before openPDF asks for a file; otherwise the dialog has no
        // answer and the open counts as cancelled. QVERIFY here returns only from this helper, so
        // the caller goes on after a failure, but the slot is still marked failed.
        dialogs.answers = { path };
        workspace.document()->openPDF();
        QVERIFY(workspace.pdfDocument());
    }

private slots:
    // If initTestCase fails, Qt Test runs no other slot, so no slot writes into a folder that does
    // not exist.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A signed document shows its signature once it is checked; a save
    // keeps it valid and says so, and a certification that forbids
    // annotations is refused with nothing written.
    void signedDocumentsKeepTheirSignature_data()
    {
        QTest::addColumn<int>("certification");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("written");

        // Each row gives the certification value for signPdf, a fragment of the expected status
        // and whether the output file must exist. The approval row expects a written file whose
        // signature still checks as intact. The certified row expects the refusal text and no file
        // on disk.
        QTest::newRow("approval") << 0 << QStringLiteral("Signatur bleibt gültig") << true;
        QTest::newRow("certified P 1") << 1 << QStringLiteral("erlaubt keine Änderungen") << false;
    }

    void signedDocumentsKeepTheirSignature()
    {
        QFETCH(int, certification);
        QFETCH(QString, status);
        QFETCH(bool, written);

        // Signs a plain one-page file into a second file, so the workspace opens a document that
        // already carries a signature. The certification value is also part of the file name, so
        // the two rows keep apart in the shared folder.
        const QString plain = pdf({ FixturePage {} }, QStringLiteral("unsigned.pdf"));
        const QString source = m_dir.filePath(QStringLiteral("signed-%1.pdf").arg(certification));
        QVERIFY(markwell::test::signPdf(plain, source, m_dir.path(), { .certification = certification }));
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash(false));
        open(workspace, dialogs, source);
        // Signature checking finishes after the open returns. QTRY_COMPARE therefore waits for the
        // one entry before its intact flag and signer are read.
        QTRY_COMPARE(workspace.signatures().size(), 1);
        QVERIFY(workspace.signatures().at(0).intact);
        QCOMPARE(workspace.signatures().at(0).signer, QStringLiteral("Test Signer"));

        // One placement is needed, so that the export changes the signed file instead of only
        // copying it.
        QVERIFY(workspace.placeImageOnCurrentPage(solidImage(40, 20), QUuid::createUuid()).ok());
        const QString target = m_dir.filePath(QStringLiteral("signed-out-%1.pdf").arg(certification));
        dialogs.answers = { target };
        workspace.exportPDF();
        // The export status arrives later, so it is polled. On failure the message prints the
        // actual text. For the refused row the target must not exist: a refusal writes nothing.
        QTRY_VERIFY2(workspace.statusText().contains(status), qPrintable(workspace.statusText()));
        QCOMPARE(QFileInfo::exists(target), written);
        // Only a written file is checked again: checkSignatures reads its bytes, and the first
        // entry must still be intact after the stamp was added.
        if (written)
            QCOMPARE(checkSignatures(fileBytes(target)).value(0).intact, true);
    }

    // The window's choice writes stamps of an unsigned document as
    // annotations too.
    void stampsAsAnnotationsOnRequest()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash(false));
        open(workspace, dialogs, pdf({ FixturePage {} }, QStringLiteral("plain.pdf")));
        // The spy counts emissions of the mode signal. Setting the same value twice must emit
        // once, so a repeated call with an unchanged value stays silent.
        QSignalSpy changed(&workspace, &Workspace::saveStampsAsAnnotationsChanged);
        workspace.setSaveStampsAsAnnotations(true);
        workspace.setSaveStampsAsAnnotations(true);
        QCOMPARE(changed.size(), 1);
        QVERIFY(workspace.placeImageOnCurrentPage(solidImage(40, 20), QUuid::createUuid()).ok());
        const QString target = m_dir.filePath(QStringLiteral("as-annotation.pdf"));
        dialogs.answers = { target };
        workspace.exportPDF();
        QTRY_VERIFY(workspace.statusText().startsWith(QStringLiteral("PDF gespeichert")));
        // The raw bytes must contain a stamp annotation subtype. That is how the chosen mode shows
        // in the written PDF, since this document has no signature that would force it.
        QVERIFY(fileBytes(target).contains("/Subtype /Stamp"));
    }

    void startsEmpty()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        // State before any document: the instruction text, a dash as page display, no selection,
        // no splash, and five presets already in the library.
        QCOMPARE(workspace.statusText(), QStringLiteral("PDF laden, Stempelbibliothek füllen und loslegen."));
        QVERIFY(!workspace.pdfDocument());
        QCOMPARE(workspace.pageDisplayText(), QStringLiteral("–"));
        QCOMPARE(workspace.totalStampCount(), 0);
        QCOMPARE(workspace.currentPageIndex(), 0);
        QVERIFY(!workspace.selectedStampID());
        QVERIFY(!workspace.showExportSplash());
        QCOMPARE(workspace.stampLibrary().presets().size(), 5);
    }

    // A protected file asks for its password until it opens or the user
    // gives up; a wrong one is said so in the next prompt.
    void openProtectedPDF_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QString>("status");
        // Each row lists the passwords typed in order, the name shown in each prompt, and the
        // final status. After a wrong password, the next prompt shows it in brackets after the
        // file name. When the typed answers run out, the prompt counts as cancelled. The status
        // then gives a wrong password as the reason if one was tried, otherwise the protection
        // itself.
        QTest::newRow("right at once") << QStringList { "geheim" } << QStringList { "geheim.pdf" }
                                       << QStringLiteral("PDF geladen: geheim.pdf");
        QTest::newRow("wrong, then right")
            << QStringList { "falsch", "geheim" } << QStringList { "geheim.pdf", "geheim.pdf (falsch)" }
            << QStringLiteral("PDF geladen: geheim.pdf");
        QTest::newRow("wrong, then cancelled")
            << QStringList { "falsch" } << QStringList { "geheim.pdf", "geheim.pdf (falsch)" }
            << QStringLiteral("PDF konnte nicht geladen werden: Das Kennwort ist falsch.");
        QTest::newRow("cancelled")
            << QStringList {} << QStringList { "geheim.pdf" }
            << QStringLiteral("PDF konnte nicht geladen werden: Die Datei ist mit einem Kennwort geschützt.");
    }

    void openProtectedPDF()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, prompts);
        QFETCH(QString, status);
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        // The file is written with both a user and an owner password; every row types at most the
        // user one.
        const QString path = markwell::test::writeFixturePdf(m_dir.path(), { FixturePage { .text = "Geheim" } },
            { .fileName = QStringLiteral("geheim.pdf"), .userPassword = "geheim", .ownerPassword = "owner" });
        dialogs.passwordAnswers = typed;
        workspace.document()->openPDFFile(path);
        QCOMPARE(dialogs.passwordPrompts, prompts);
        QCOMPARE(workspace.statusText(), status);
        // A document is expected exactly when the last typed password is the right one. The first
        // two rows end on it; the last two do not.
        QCOMPARE(workspace.pdfDocument() != nullptr, typed.endsWith("geheim"));
    }

    void openPDF()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        const QString status = workspace.statusText();

        // With no queued answer the file dialog returns nothing. The request is still recorded
        // with its title and a name filter offering *.pdf, while the status and document stay as
        // they were.
        workspace.document()->openPDF(); // cancelled
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests[0].title, QStringLiteral("PDF auswählen"));
        QVERIFY(dialogs.requests[0].nameFilter.contains("*.pdf"));
        QCOMPARE(workspace.statusText(), status);
        QVERIFY(!workspace.pdfDocument());

        const QString first = pdf({ {}, {}, {} }, QStringLiteral("Vertrag 2024.pdf"));
        open(workspace, dialogs, first);
        QCOMPARE(workspace.statusText(), QStringLiteral("PDF geladen: Vertrag 2024.pdf"));
        QCOMPARE(workspace.pageDisplayText(), QStringLiteral("1 / 3"));

        workspace.setCurrentPageIndex(2);
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        QCOMPARE(workspace.totalStampCount(), 1);
        // Kept so the slot can show that a failed open leaves the same document object in place,
        // not merely an equal one.
        const auto documentBefore = workspace.pdfDocument();

        // Not a PDF: everything stays as it was.
        dialogs.answers = { markwell::test::writeNotAPdf(m_dir.path()) };
        // writeNotAPdf gives a file that is no PDF. Refusing it must keep everything set just
        // before: index 2 (the third page), the one placement and its selection.
        workspace.document()->openPDF();
        QCOMPARE(
            workspace.statusText(), QStringLiteral("PDF konnte nicht geladen werden: Die Datei ist keine PDF-Datei."));
        QCOMPARE(workspace.pdfDocument(), documentBefore);
        QCOMPARE(workspace.totalStampCount(), 1);
        QCOMPARE(workspace.currentPageIndex(), 2);
        QVERIFY(workspace.selectedStampID());

        // Another PDF: placements, page and selection start over once the
        // unsaved placement is given up.
        dialogs.unsavedAnswers = { UnsavedWorkAnswer::Discard };
        // A placement is unsaved now, so opening another file asks first. The queued Discard lets
        // it go ahead, and everything resets to the new one-page document.
        open(workspace, dialogs, pdf({ {} }, QStringLiteral("zwei.pdf")));
        QVERIFY(workspace.pdfDocument() != documentBefore);
        QCOMPARE(workspace.totalStampCount(), 0);
        QCOMPARE(workspace.currentPageIndex(), 0);
        QVERIFY(!workspace.selectedStampID());
        QCOMPARE(workspace.pageDisplayText(), QStringLiteral("1 / 1"));
    }

    void placement_data()
    {
        QTest::addColumn<FixturePage>("page");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<double>("aspectRatio");

        const auto plain = [](QRectF box) {
            FixturePage p;
            p.mediaBox = box;
            return p;
        };
        // A stamp gets 28 % of the page width as seen, at most 190, and is centred. On 500 × 800:
        // 0.28 × 500 = 140, x = (500 − 140) / 2 = 180, y = (800 − 140) / 2 = 330.
        QTest::newRow("square image, 500 x 800")
            << plain({ 0, 0, 500, 800 }) << QSize(300, 300) << QRectF(180, 330, 140, 140) << 1.0;
        // The height follows the ratio: 140 / 2 = 70, so y = (800 − 70) / 2 = 365.
        QTest::newRow("2:1 image, 500 x 800")
            << plain({ 0, 0, 500, 800 }) << QSize(400, 200) << QRectF(180, 365, 140, 70) << 2.0;
        // 0.28 × 1000 = 280 is over the cap, so the stamp is 190 wide at x = (1000 − 190) / 2 =
        // 405 and y = (800 − 190) / 2 = 305.
        QTest::newRow("wide page caps at 190")
            << plain({ 0, 0, 1000, 800 }) << QSize(100, 100) << QRectF(405, 305, 190, 190) << 1.0;
        // 0.28 × 612 = 171.36, centred on (306, 396), half a side being 85.68.
        QTest::newRow("letter width") << plain({ 0, 0, 612, 792 }) << QSize(100, 100)
                                      << QRectF(306 - 85.68, 396 - 85.68, 171.36, 171.36) << 1.0;
        // A 100 × 2000 picture has ratio 0.05. The expected ratio is 0.1 and the box is 40 × 400,
        // centred on (250, 400) and inside the 800-high page.
        QTest::newRow("tall image: ratio clamped, inside the page")
            << plain({ 0, 0, 500, 800 }) << QSize(100, 2000) << QRectF(230, 200, 40, 400) << 0.1;
        // QRectF(100, −50, 500, 800) has its centre at (350, 350). A stamp 140 wide starts at 350
        // − 70 = 280 on both axes.
        QTest::newRow("media box off the origin")
            << plain({ 100, -50, 500, 800 }) << QSize(200, 200) << QRectF(280, 280, 140, 140) << 1.0;

        // Turned pages: 28 % of the width seen on screen, upright there, so
        // page-space width and height swap.
        FixturePage turned = plain({ 0, 0, 612, 792 });
        // Turned 90° or 270°, the page is seen 792 wide. 0.28 × 792 = 221.76 is capped at 190, so
        // the seen box is 190 × 95, stored in page space as 95 × 190 around (306, 396).
        turned.rotate = 90;
        QTest::newRow("rotate 90") << turned << QSize(400, 200) << QRectF(306 - 47.5, 396 - 95, 95, 190) << 2.0;
        turned.rotate = 270;
        QTest::newRow("rotate 270") << turned << QSize(400, 200) << QRectF(306 - 47.5, 396 - 95, 95, 190) << 2.0;
        // Turned 180°, the seen width is still 612, so nothing swaps: 171.36 × 85.68, like the
        // unturned letter page with a 2:1 picture.
        turned.rotate = 180;
        QTest::newRow("rotate 180") << turned << QSize(400, 200) << QRectF(306 - 85.68, 396 - 42.84, 171.36, 85.68)
                                    << 2.0;

        // A crop box inside the media box: centred on what is visible.
        FixturePage cropped = plain({ 0, 0, 1000, 1000 });
        // Only the 300 × 200 crop box counts. 0.28 × 300 = 84, centred on (600 + 150, 600 + 100) =
        // (750, 700).
        cropped.cropBox = QRectF(600, 600, 300, 200);
        QTest::newRow("cropped") << cropped << QSize(100, 100) << QRectF(750 - 42, 700 - 42, 84, 84) << 1.0;
    }

    void placement()
    {
        QFETCH(FixturePage, page);
        QFETCH(QSize, imageSize);
        QFETCH(QRectF, expected);
        QFETCH(double, aspectRatio);

        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ page }));
        const QUuid presetID = QUuid::createUuid();
        const auto placed
            = workspace.placeImageOnCurrentPage(solidImage(imageSize.width(), imageSize.height()), presetID);
        QVERIFY(placed);
        const StampItem& item = placed.value();
        // QRectF equality compares with fuzzy tolerance, so a computed 220.32 matches 306 − 85.68
        // despite floating-point rounding.
        QCOMPARE(item.rect, expected);
        QCOMPARE(item.aspectRatio, aspectRatio);
        QCOMPARE(item.pageIndex, 0);
        QCOMPARE(item.presetID, std::optional<QUuid>(presetID));
        QVERIFY(!item.image().isNull());
        QCOMPARE(item.image().size(), imageSize);
        // Placing also selects the new stamp. The page map then holds exactly that one item on
        // page 0, and it keeps the picture at its original pixel size.
        QCOMPARE(workspace.selectedStampID(), std::optional<QUuid>(item.id()));
        QCOMPARE(stampsOnPage(workspace.stampsByPage(), 0), QList<StampItem> { item });
    }

    void placementFailsWithoutDocumentOrPage()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        // Without a document the call returns an error value, not a stamp. Its kind and
        // description are both checked.
        auto placed = workspace.placeImageOnCurrentPage(solidImage(10, 10), QUuid::createUuid());
        QVERIFY(!placed);
        QCOMPARE(placed.error().kind(), ErrorKind::stampNotPrepared);
        QCOMPARE(placed.error().description(), QStringLiteral("Stempel konnte nicht vorbereitet werden."));

        open(workspace, dialogs, pdf({ {} }));
        // Index 5 on a one-page document. Adding through the document actions then fails with the
        // same text as above and places nothing.
        workspace.setCurrentPageIndex(5);
        const QString status = workspace.statusText();
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel konnte nicht vorbereitet werden."));
        QCOMPARE(workspace.totalStampCount(), 0);
        Q_UNUSED(status);
    }

    void insertActiveStamp()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        StampLibrary& library = workspace.stampLibrary();

        // A missing preset gives the no-active-stamp text even before a document is open.
        workspace.document()->addStampToCurrentPage(std::nullopt);
        QCOMPARE(workspace.statusText(), QStringLiteral("Kein aktiver Stempel gewählt."));

        open(workspace, dialogs, pdf({ {}, {} }));
        const StampPreset preset = library.presets().last();
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel auf Seite 1 eingefügt: ") + preset.displayName());
        // A successful placement moves the preset to the front of the recent presets and of the
        // preset list. So presets().last() before the add is presets().first() after it.
        QCOMPARE(library.recentPresets().first().id(), preset.id());
        QVERIFY(library.presets().first().id() == preset.id()); // used entries sort first

        workspace.setCurrentPageIndex(1);
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel auf Seite 2 eingefügt: ") + preset.displayName());
        QCOMPARE(workspace.totalStampCount(), 2);

        // An entry whose image is gone: nothing is placed.
        QVERIFY(QFile::remove(*library.folder().filePath(preset)));
        // With the preset's image file deleted from the library folder, the next add fails with
        // the no-active-stamp text and the count stays at 2.
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(workspace.statusText(), QStringLiteral("Kein aktiver Stempel gewählt."));
        QCOMPARE(workspace.totalStampCount(), 2);
    }

    void deleteAndRemove()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        StampLibrary& library = workspace.stampLibrary();
        open(workspace, dialogs, pdf({ {}, {}, {} }));
        const StampPreset a = library.presets().at(0);
        const StampPreset b = library.presets().at(1);

        workspace.document()->addStampToCurrentPage(a);
        workspace.setCurrentPageIndex(2);
        workspace.document()->addStampToCurrentPage(a);
        workspace.document()->addStampToCurrentPage(b);
        const auto selected = workspace.selectedStampID();
        QCOMPARE(workspace.totalStampCount(), 3);

        // Removing an entry takes its placements off every page, keeps the
        // selection, and drops lists that became empty.
        workspace.library()->removePreset(a.id());
        // Removing preset a takes its placements on pages 0 and 2, leaving b's on page 2, so the
        // count is 1. Page 0's list became empty and its key goes. The selection was b's stamp and
        // stays.
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel aus Bibliothek entfernt."));
        QCOMPARE(workspace.totalStampCount(), 1);
        QVERIFY(!workspace.stampsByPage().contains(0));
        QCOMPARE(workspace.selectedStampID(), selected);
        QVERIFY(std::none_of(library.presets().begin(), library.presets().end(),
            [&](const StampPreset& p) { return p.id() == a.id(); }));

        // Deleting the selection leaves its (now empty) list in the map.
        workspace.document()->deleteSelectedStamp();
        // Deleting b empties page 2's list, but the key stays. Removing a preset behaves
        // differently: it drops emptied lists.
        QCOMPARE(workspace.statusText(), QStringLiteral("Ausgewählter Stempel gelöscht."));
        QVERIFY(!workspace.selectedStampID());
        QCOMPARE(workspace.totalStampCount(), 0);
        QVERIFY(workspace.stampsByPage().contains(2));

        // A marker text shows that a delete with nothing selected does not even touch the status.
        workspace.setStatusText(QStringLiteral("x"));
        workspace.document()->deleteSelectedStamp(); // nothing selected: nothing happens
        QCOMPARE(workspace.statusText(), QStringLiteral("x"));
    }

    void importStamp()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        const QString status = workspace.statusText();
        workspace.library()->importStampToLibrary(); // cancelled
        QCOMPARE(workspace.statusText(), status);
        QCOMPARE(dialogs.requests.last().title, QStringLiteral("PNG-Stempel zur Bibliothek hinzufügen"));

        // The upper-case extension is still accepted. The new preset is named after the base name
        // without extension, and it becomes the selected one.
        QFile png(m_dir.filePath("Logo.PNG"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(markwell::test::makePng(40, 20, true));
        png.close();
        dialogs.answers = { png.fileName() };
        workspace.library()->importStampToLibrary();
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel importiert: Logo"));
        QCOMPARE(workspace.stampLibrary().selectedPreset()->displayName(), QStringLiteral("Logo"));

        // The file has a .png name but is not a readable image. The status gets the failure
        // prefix, and the preset count is unchanged.
        dialogs.answers = { markwell::test::writeNotAPdf(m_dir.path(), QStringLiteral("kaputt.png")) };
        const qsizetype count = workspace.stampLibrary().presets().size();
        workspace.library()->importStampToLibrary();
        QVERIFY(workspace.statusText().startsWith(QStringLiteral("Stempel konnte nicht importiert werden: ")));
        QCOMPARE(workspace.stampLibrary().presets().size(), count);

        // Choosing an entry makes it the active preset and names it in the status.
        workspace.library()->chooseLibraryEntry(workspace.stampLibrary().presets().first());
        QCOMPARE(workspace.statusText(),
            QStringLiteral("Aktiver Stempel: ") + workspace.stampLibrary().presets().first().displayName());
    }

    // A scan (no transparency) is offered the removal of its white paper;
    // a picture with transparency is not. Cancelling imports nothing, the
    // removal keeps the result as the entry's PNG, and later an entry can
    // get a cleaned copy while it stays as it is.
    void whiteBackgroundOnImportAndLater()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        // RGB32 has no alpha channel, so this picture has no transparency. It is white with one
        // red row at y = 10 from x = 5 to 34.
        QImage scanImage(40, 20, QImage::Format_RGB32);
        scanImage.fill(Qt::white);
        for (int x = 5; x < 35; ++x)
            scanImage.setPixel(x, 10, qRgb(200, 0, 0));
        const QString scan = m_dir.filePath("Scan.png");
        QVERIFY(scanImage.save(scan));
        QFile logo(m_dir.filePath("Klar.png"));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(markwell::test::makePng(40, 20, true));
        logo.close();
        StampLibrary& library = workspace.stampLibrary();
        const qsizetype before = library.presets().size();

        // No offer is recorded for Klar.png, so its import goes straight through and adds one
        // entry.
        QVERIFY(workspace.library()->importStampFile(logo.fileName()));
        QVERIFY(dialogs.whiteRemovalOffers.isEmpty());

        // A nullopt answer cancels at the offer: importStampFile returns false and nothing more is
        // added (the +1 is Klar). The one offer records the scan's 40 × 20 size and that it came
        // from an import.
        dialogs.whiteRemovalAnswers = { std::nullopt };
        QVERIFY(!workspace.library()->importStampFile(scan));
        QCOMPARE(workspace.statusText(), QStringLiteral("Import abgebrochen."));
        QCOMPARE(library.presets().size(), before + 1);
        QCOMPARE(dialogs.whiteRemovalOffers.size(), 1);
        QCOMPARE(dialogs.whiteRemovalOffers.first().pictureSize, QSize(40, 20));
        QVERIFY(dialogs.whiteRemovalOffers.first().forImport);

        // This answer carries a WhiteRemoval value. The stored image then has a transparent
        // corner, and the red pixel at (10, 10) keeps its colour.
        dialogs.whiteRemovalAnswers = { FileDialogs::WhiteRemovalChoice { WhiteRemoval { 24, 0 } } };
        QVERIFY(workspace.library()->importStampFile(scan));
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel ohne weißen Hintergrund importiert: Scan"));
        const StampPreset cleaned = *library.selectedPreset();
        const QImage stored = *library.image(cleaned);
        QCOMPARE(stored.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(stored.pixelColor(10, 10), QColor(200, 0, 0));

        // Kept as it is: an ordinary import.
        QVERIFY(workspace.library()->importStampFile(scan));
        // No answer was queued this time, and the scan comes in unchanged, still without
        // transparency.
        const StampPreset original = *library.selectedPreset();
        QVERIFY(!hasTransparency(*library.image(original)));

        // Later, from the entry: a new entry, the original stays.
        dialogs.whiteRemovalAnswers = { FileDialogs::WhiteRemovalChoice { WhiteRemoval {} } };
        // On the plain entry this adds a new entry named with a suffix and selects it. The
        // original stays, and the recorded offer is marked as not from an import.
        QVERIFY(workspace.library()->removeWhiteBackground(original.id()));
        QCOMPARE(workspace.statusText(), QStringLiteral("Neuer Eintrag ohne weißen Hintergrund: Scan (freigestellt)"));
        QVERIFY(!dialogs.whiteRemovalOffers.last().forImport);
        QVERIFY(library.preset(original.id()));
        QVERIFY(hasTransparency(*library.image(*library.selectedPreset())));
        // Nothing to remove on a picture with transparency.
        const qsizetype count = library.presets().size();
        // The cleaned entry already has transparency. The call refuses before any offer, and no
        // entry is added.
        QVERIFY(!workspace.library()->removeWhiteBackground(cleaned.id()));
        QCOMPARE(workspace.statusText(), QStringLiteral("Das Bild hat schon einen durchsichtigen Hintergrund."));
        QCOMPARE(library.presets().size(), count);
    }

    void exportFlow()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        // Without a document the flow does nothing: no splash, no dialog request.
        workspace.beginExportFlow(); // no document: nothing at all
        QVERIFY(!workspace.showExportSplash());
        QVERIFY(dialogs.requests.isEmpty());

        // The source lies in a folder of its own; the dialog opens there.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Eingang")));
        // The source lies in a sub-folder, so the save dialog's proposed folder can be checked
        // against the source's own folder.
        const QString source = markwell::test::writeFixturePdf(
            m_dir.filePath(QStringLiteral("Eingang")), { {}, {} }, { QStringLiteral("quelle.pdf") });
        open(workspace, dialogs, source);
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        const StampPageMap placements = workspace.stampsByPage();

        // The splash first; the save dialog only when it ends. Cancelled.
        workspace.beginExportFlow();
        // With the splash on, beginExportFlow only starts the splash and sets its text; the save
        // dialog waits until it ends. The one request so far is the open dialog, and a second
        // click must not add one.
        QCOMPARE(workspace.statusText(), QStringLiteral("Splash läuft … danach öffnet der Speicherdialog."));
        QVERIFY(workspace.showExportSplash());
        workspace.beginExportFlow(); // a second click while it runs changes nothing
        QCOMPARE(dialogs.requests.size(), 1);
        // QTRY waits for the splash to end. Then the save dialog is requested with a proposed name
        // in the source's folder. Cancelling it leaves the placements as they were.
        QTRY_VERIFY(!workspace.showExportSplash());
        QCOMPARE(dialogs.requests.size(), 2);
        QCOMPARE(dialogs.requests.last().title, QStringLiteral("Neue PDF speichern"));
        QCOMPARE(dialogs.requests.last().proposedName, QStringLiteral("gestempelt.pdf"));
        QCOMPARE(dialogs.requests.last().folder, QFileInfo(source).absolutePath());
        QCOMPARE(workspace.statusText(), QStringLiteral("Speichern abgebrochen."));
        QCOMPARE(workspace.stampsByPage(), placements);

        // Saved.
        const QString target = m_dir.filePath("gestempelt.pdf");
        // Saved this time. The copy opens again with both pages, so the stamps were added onto the
        // original pages, not onto new ones.
        dialogs.answers = { target };
        workspace.beginExportFlow();
        QTRY_COMPARE(workspace.statusText(), QStringLiteral("PDF gespeichert: gestempelt.pdf"));
        const auto saved = test::openPdf(target);
        QVERIFY(saved);
        QCOMPARE(saved->pageCount(), 2);

        // A folder that does not exist: reported, nothing lost.
        dialogs.answers = { m_dir.filePath("fehlt/gestempelt.pdf") };
        // The target lies in a folder that does not exist. The result is an error status,
        // unchanged placements, and no such folder created on the way.
        workspace.beginExportFlow();
        QTRY_VERIFY(workspace.statusText().startsWith(QStringLiteral("Fehler beim Speichern: ")));
        QCOMPARE(workspace.stampsByPage(), placements);
        QVERIFY(!QFileInfo::exists(m_dir.filePath("fehlt")));
    }

    void exportWithoutSplash()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash(false));
        open(workspace, dialogs, pdf({ {} }));
        QSignalSpy splash(&workspace, &Workspace::showExportSplashChanged);
        const QString target = m_dir.filePath("sofort.pdf");
        dialogs.answers = { target };
        // With the splash off the save happens inside beginExportFlow. A plain QCOMPARE right
        // after sees the saved status, and the spy sees no splash change.
        workspace.beginExportFlow();
        QCOMPARE(workspace.statusText(), QStringLiteral("PDF gespeichert: sofort.pdf"));
        QCOMPARE(splash.size(), 0);
        QVERIFY(QFileInfo::exists(target));
    }

    // Every kind of step: undo gives back the exact page map (lists that
    // were missing are missing again), the selection before the step and
    // the page it happened on; redo gives back the state after it.
    void undoAndRedoRestoreEachKindOfStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stepText");
        QTest::addColumn<qint64>("stepPage");
        // Each row names the action, the text its undo and redo report, and the page shown after
        // either. That page is where the step happened: the page shown for insert and remove, and
        // the stamp's page 2 for move and resize, though page 1 is shown then.
        QTest::newRow("insert") << "insert"
                                << "Stempel eingefügt." << qint64(1);
        QTest::newRow("move") << "move"
                              << "Stempel verschoben." << qint64(2);
        QTest::newRow("resize") << "resize"
                                << "Stempelgröße geändert." << qint64(2);
        QTest::newRow("delete") << "delete"
                                << "Stempel gelöscht." << qint64(2);
        QTest::newRow("remove with entry") << "remove"
                                           << "Stempel mit Bibliothekseintrag entfernt." << qint64(1);
    }

    void undoAndRedoRestoreEachKindOfStep()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stepText);
        QFETCH(qint64, stepPage);

        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        StampLibrary& library = workspace.stampLibrary();
        open(workspace, dialogs, pdf({ {}, {}, {} }));
        const StampPreset a = library.presets().at(0);
        const StampPreset b = library.presets().at(1);
        // Setup: a on page 0, then a and b on page 2. Each add selects the new stamp, which is how
        // the three ids are taken.
        workspace.document()->addStampToCurrentPage(a); // page 0
        const QUuid onFirstPage = *workspace.selectedStampID();
        workspace.setCurrentPageIndex(2);
        workspace.document()->addStampToCurrentPage(a);
        const QUuid aOnPage2 = *workspace.selectedStampID();
        workspace.document()->addStampToCurrentPage(b);
        const QUuid bOnPage2 = *workspace.selectedStampID();

        // Looking at page 1 with the first placement selected.
        workspace.setCurrentPageIndex(1);
        workspace.setSelectedStampID(onFirstPage);
        const qsizetype stepsBefore = workspace.undoStack().count();
        const StampPageMap mapBefore = workspace.stampsByPage();
        std::optional<QUuid> selectionBefore = workspace.selectedStampID();

        // b's rectangle on page 2 is the base for a move by (15, −4) and for a resize by 1.5 from
        // the same top-left. The ids 42 and 43 are separate gestures, so neither joins another
        // step.
        const QRectF bRect = workspace.placements().findStamp(2, bOnPage2)->rect;
        if (kind == "insert") {
            workspace.document()->addStampToCurrentPage(b);
        } else if (kind == "move") {
            QVERIFY(
                workspace.changeStampRect(bOnPage2, 2, bRect.translated(15, -4), { StampRectChange::Kind::Move, 42 }));
        } else if (kind == "resize") {
            QVERIFY(workspace.changeStampRect(
                bOnPage2, 2, QRectF(bRect.topLeft(), bRect.size() * 1.5), { StampRectChange::Kind::Resize, 43 }));
        } else if (kind == "delete") {
            workspace.setCurrentPageIndex(2); // only a stamp of the page shown is deleted
            workspace.setSelectedStampID(aOnPage2);
            selectionBefore = aOnPage2;
            workspace.document()->deleteSelectedStamp();
        } else {
            // Removing a takes its stamps on pages 0 and 2; only b on page 2 remains.
            workspace.library()->removePreset(a.id());
            QVERIFY(!workspace.stampsByPage().contains(0)); // its emptied list went
        }
        // Each kind adds exactly one step, and the map has changed.
        QCOMPARE(workspace.undoStack().count(), stepsBefore + 1);
        const StampPageMap mapAfter = workspace.stampsByPage();
        const std::optional<QUuid> selectionAfter = workspace.selectedStampID();
        QVERIFY(mapAfter != mapBefore);

        // Turning to page 0 first shows that undo itself brings back the step's page, together
        // with the selection held before the step.
        workspace.setCurrentPageIndex(0);
        workspace.document()->undo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Rückgängig: ") + stepText);
        QCOMPARE(workspace.stampsByPage(), mapBefore);
        QCOMPARE(workspace.selectedStampID(), selectionBefore);
        QCOMPARE(workspace.currentPageIndex(), stepPage);

        // Page and selection are reset again, so redo must restore both itself.
        workspace.setCurrentPageIndex(0);
        workspace.setSelectedStampID(std::nullopt);
        workspace.document()->redo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Wiederholt: ") + stepText);
        QCOMPARE(workspace.stampsByPage(), mapAfter);
        QCOMPARE(workspace.selectedStampID(), selectionAfter);
        QCOMPARE(workspace.currentPageIndex(), stepPage);

        // Back through every step to the empty document, and forward again.
        while (workspace.undoStack().canUndo())
            workspace.document()->undo();
        // Undo goes back past the setup adds, and those removals drop their emptied lists. The map
        // then has no keys, not just empty lists.
        QCOMPARE(workspace.totalStampCount(), 0);
        QVERIFY(workspace.stampsByPage().empty());
        while (workspace.undoStack().canRedo())
            workspace.document()->redo();
        // Redo all the way rebuilds the map of the state after the step, keys included.
        QCOMPARE(workspace.stampsByPage(), mapAfter);
    }

    // The calls of one gesture are one step from where it began to where it
    // ended; a gesture that ends where it began leaves none.
    void aGestureIsOneStep()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ {} }));
        const auto placed = workspace.placeImageOnCurrentPage(solidImage(20, 10), QUuid::createUuid());
        QVERIFY(placed);
        const QUuid id = placed.value().id();
        const QRectF start = placed.value().rect;
        const StampPageMap inserted = workspace.stampsByPage();

        // Sixty moves in gesture 7 become one step after the insert, so the stack holds 2. The
        // final rectangle is start + (60, 30), since 60 / 2.0 = 30.
        for (int i = 1; i <= 60; ++i)
            QVERIFY(workspace.changeStampRect(id, 0, start.translated(i, i / 2.0), { StampRectChange::Kind::Move, 7 }));
        QCOMPARE(workspace.undoStack().count(), 2);
        QCOMPARE(workspace.placements().findStamp(0, id)->rect, start.translated(60, 30));
        workspace.document()->undo();
        QCOMPARE(workspace.stampsByPage(), inserted);
        workspace.document()->redo();
        QCOMPARE(workspace.placements().findStamp(0, id)->rect, start.translated(60, 30));

        // Another gesture is another step; one that comes back leaves none.
        workspace.changeStampRect(id, 0, start, { StampRectChange::Kind::Move, 8 });
        // Gesture 8 moves back to start and is a third step.
        QCOMPARE(workspace.undoStack().count(), 3);
        workspace.changeStampRect(id, 0, start.translated(5, 5), { StampRectChange::Kind::Move, 9 });
        workspace.changeStampRect(id, 0, start, { StampRectChange::Kind::Move, 9 });
        // Gesture 9 goes out and ends where it began, so its two calls leave no step, and the
        // count stays at 3.
        QCOMPARE(workspace.undoStack().count(), 3);
        QCOMPARE(workspace.placements().findStamp(0, id)->rect, start);
        // Changes outside any gesture never join.
        workspace.changeStampRect(id, 0, start.translated(1, 0), { StampRectChange::Kind::Move, 0 });
        workspace.changeStampRect(id, 0, start.translated(2, 0), { StampRectChange::Kind::Move, 0 });
        // Gesture id 0 belongs to no gesture. Each of the two calls is its own step: 3 + 2 = 5.
        QCOMPARE(workspace.undoStack().count(), 5);

        // A placement that is gone takes no change.
        workspace.setSelectedStampID(id);
        workspace.document()->deleteSelectedStamp();
        const qsizetype count = workspace.undoStack().count();
        // After the delete the id is gone. changeStampRect returns false and adds no step.
        QVERIFY(!workspace.changeStampRect(id, 0, start, { StampRectChange::Kind::Move, 10 }));
        QCOMPARE(workspace.undoStack().count(), count);
    }

    // Each change of the look is one named step that undo takes back
    // exactly; a turn carries the rectangle it moved with it; values out of
    // range are brought into it.
    void lookChangesAreSteps()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ {} }));
        const auto placed = workspace.placeImageOnCurrentPage(solidImage(20, 10), QUuid::createUuid());
        QVERIFY(placed);
        const QUuid id = placed.value().id();
        const QRectF start = placed.value().rect;
        QCOMPARE(placed.value().look, StampLook {}); // old stamps' look
        const auto look = [&] { return workspace.placements().findStamp(0, id)->look; };

        // A turn of −90 is stored as 270. The steps are: insert, turn, blend, opacity gesture 77,
        // opacity gesture 78, which makes 5.
        QVERIFY(workspace.document()->turnSelectedStamp(-90));
        QCOMPARE(look().rotation, 270.0);
        QVERIFY(workspace.document()->setSelectedStampBlend(StampBlend::Multiply));
        // A slider's steps: one undo step.
        for (const double opacity : { 0.9, 0.7, 0.5 })
            QVERIFY(workspace.document()->setSelectedStampOpacity(opacity, 77));
        // 0.01 is below the floor and is raised to kMinimumStampOpacity. Id 78 is a new gesture,
        // so it is a step of its own.
        QVERIFY(workspace.document()->setSelectedStampOpacity(0.01, 78));
        QCOMPARE(look(), (StampLook { kMinimumStampOpacity, StampBlend::Multiply, 270 }));
        QCOMPARE(workspace.undoStack().count(), 5);

        // Undo goes back one step at a time: gesture 78 to 0.5, then all of gesture 77 to the
        // original 1.0, then the blend, then the turn. Each undo reports its step's name.
        workspace.document()->undo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Rückgängig: Deckkraft geändert."));
        QCOMPARE(look().opacity, 0.5);
        workspace.document()->undo();
        QCOMPARE(look().opacity, 1.0);
        workspace.document()->undo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Rückgängig: Mischmodus geändert."));
        QCOMPARE(look().blend, StampBlend::Normal);
        workspace.document()->undo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Rückgängig: Stempel gedreht."));
        QCOMPARE(look(), StampLook {});

        // A turn from the canvas with the rectangle it gave the stamp.
        QVERIFY(workspace.changeStamp(
            id, 0, start.translated(3, 4), { 1, StampBlend::Normal, 395 }, { StampRectChange::Kind::Rotate, 79 }));
        // Rotation 395 is kept as 35. One undo brings back both the rectangle and the angle, since
        // they were one step.
        QCOMPARE(look().rotation, 35.0);
        QCOMPARE(workspace.placements().findStamp(0, id)->rect, start.translated(3, 4));
        workspace.document()->undo();
        QCOMPARE(workspace.placements().findStamp(0, id)->rect, start);
        QCOMPARE(look().rotation, 0.0);

        // Nothing selected: nothing to change.
        workspace.setSelectedStampID(std::nullopt);
        // With no selection both setters return false.
        QVERIFY(!workspace.document()->turnSelectedStamp(90));
        QVERIFY(!workspace.document()->setSelectedStampOpacity(0.5));
    }

    // A turn from the keys or the menu keeps the turned stamp on the page:
    // moved as little as needed, made smaller only when it cannot fit, and
    // undo brings back the frame and the angle together.
    void aTurnKeepsTheStampOnThePage()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        // Seen 300 wide and 200 high.
        open(workspace, dialogs, pdf({ FixturePage { QRectF(0, 0, 200, 300), {}, 90 } }));
        const auto placed = workspace.placeImageOnCurrentPage(solidImage(50, 10), QUuid::createUuid());
        QVERIFY(placed);
        const QUuid id = placed.value().id();
        const PageGeometry geometry = workspace.pdfDocument()->page(0)->geometry;
        const auto shown = [&] { return pageRectToDisplay(geometry, workspace.placements().findStamp(0, id)->rect); };
        const QRectF seen(QPointF(0, 0), displaySize(geometry));
        // The start rectangle is given in display coordinates and turned into page space. A move
        // with gesture id 0 is a step of its own.
        const QRectF start = displayRectToPage(geometry, QRectF(10, 150, 100, 20));
        QVERIFY(workspace.changeStampRect(id, 0, start, { StampRectChange::Kind::Move, 0 }));

        QVERIFY(workspace.document()->turnSelectedStamp(90));
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel gedreht: 90°."));
        // Turned 90°, the 100 × 20 box at (10, 150) has 20 × 100 bounds around (60, 160), so y
        // runs from 110 to 210, 10 past the height of 200. It moves up by 10 to (10, 140), so the
        // bounds end exactly at 200.
        QCOMPARE(shown(), QRectF(10, 140, 100, 20)); // its 20 × 100 box flush with the top edge
        QVERIFY(seen.contains(turnedBounds(shown(), 90)));
        workspace.document()->undo();
        // Undo brings back the old frame and the angle 0 together.
        QCOMPARE(workspace.placements().findStamp(0, id)->rect, start);
        QCOMPARE(workspace.placements().findStamp(0, id)->look.rotation, 0.0);

        // 250 wide: turned it is higher than the page.
        QVERIFY(workspace.changeStampRect(
            id, 0, displayRectToPage(geometry, QRectF(20, 90, 250, 50)), { StampRectChange::Kind::Resize, 0 }));
        // At 250 × 50, a turn of −90 (stored as 270) gives bounds 50 × 250, higher than 200. So
        // the stamp is scaled by 200 / 250 = 0.8 to 200 × 40, and the status says it was made
        // smaller.
        QVERIFY(workspace.document()->turnSelectedStamp(-90));
        QCOMPARE(workspace.statusText(),
            QStringLiteral("Stempel gedreht: 270°, verkleinert, damit er auf die Seite passt."));
        const QRectF smaller = shown();
        // The sides are compared with 1e-9 tolerance, and the page rectangle is widened by the
        // same amount, because the scaled values come from floating-point arithmetic.
        QVERIFY(std::abs(smaller.width() - 200) < 1e-9 && std::abs(smaller.height() - 40) < 1e-9);
        QVERIFY(seen.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(turnedBounds(smaller, 270)));
    }

    // A look remembered for a library entry is the look of its next
    // stamps, turned within the page; other entries and a reset entry
    // place new stamps as before.
    void placingUsesTheEntrysLook()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ FixturePage { QRectF(0, 0, 300, 200) } }));
        const StampPreset entry = *workspace.stampLibrary().selectedPreset();
        const auto placedLook = [&] { return workspace.placements().findStamp(0, *workspace.selectedStampID())->look; };
        // With no stamp selected there is no look to remember, so the call returns false.
        QVERIFY(!workspace.library()->rememberSelectedLookForPreset(entry.id())); // nothing selected
        workspace.document()->addStampToCurrentPage(entry);
        const StampItem first = *workspace.placements().findStamp(0, *workspace.selectedStampID());
        const StampLook look { 0.5, StampBlend::Multiply, 45 };
        // The first stamp gets opacity 0.5, Multiply and 45° in one rotate change, with its
        // rectangle kept.
        QVERIFY(workspace.changeStamp(first.id(), 0, first.rect, look, { StampRectChange::Kind::Rotate, 0 }));
        const int steps = workspace.undoStack().count();
        // Remembering copies the selected stamp's look onto the entry. The status gives it as
        // percent, blend name and angle, and it adds no undo step.
        QVERIFY(workspace.library()->rememberSelectedLookForPreset(entry.id()));
        QCOMPARE(workspace.statusText(),
            QStringLiteral("Vorgabe für „%1“: 50 %, Multiplizieren, 45°.").arg(entry.displayName()));
        QCOMPARE(workspace.undoStack().count(), steps); // a library setting, not a step of the document

        workspace.document()->addStampToCurrentPage(entry);
        // The next stamp of that entry starts with the remembered look. Its 45°-turned bounds must
        // lie inside the 300 × 200 page, with 1e-9 tolerance.
        QCOMPARE(placedLook(), look);
        const StampItem second = *workspace.placements().findStamp(0, *workspace.selectedStampID());
        const PageGeometry geometry = workspace.pdfDocument()->page(0)->geometry;
        QVERIFY(QRectF(QPointF(0, 0), displaySize(geometry))
                    .adjusted(-1e-9, -1e-9, 1e-9, 1e-9)
                    .contains(turnedBounds(pageRectToDisplay(geometry, second.rect), 45)));

        const StampPreset other = workspace.stampLibrary().presets().last();
        QVERIFY(other.id() != entry.id());
        workspace.document()->addStampToCurrentPage(other);
        // Another entry has no remembered look and places with the default StampLook.
        QCOMPARE(placedLook(), StampLook {});

        // After a reset the entry places with the default look again.
        QVERIFY(workspace.library()->resetPresetLook(entry.id()));
        workspace.document()->addStampToCurrentPage(entry);
        QCOMPARE(placedLook(), StampLook {});
    }

    void anotherDocumentClearsTheHistory()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ {}, {} }));
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        // Two adds and one undo leave both undo and redo available.
        workspace.document()->undo();
        QVERIFY(workspace.undoStack().canUndo() && workspace.undoStack().canRedo());

        // A file that does not open changes nothing, the history included.
        dialogs.answers = { markwell::test::writeNotAPdf(m_dir.path()) };
        // A file that fails to open leaves the history as it was.
        workspace.document()->openPDF();
        QVERIFY(workspace.undoStack().canUndo() && workspace.undoStack().canRedo());

        dialogs.unsavedAnswers = { UnsavedWorkAnswer::Discard };
        // Discard lets the new file open. Its history starts empty, so undo and redo do nothing
        // and leave the status and the count unchanged.
        open(workspace, dialogs, pdf({ {} }, QStringLiteral("neu.pdf")));
        QVERIFY(!workspace.undoStack().canUndo());
        QVERIFY(!workspace.undoStack().canRedo());
        const QString status = workspace.statusText();
        workspace.document()->undo(); // nothing to take back: nothing happens
        workspace.document()->redo();
        QCOMPARE(workspace.statusText(), status);
        QCOMPARE(workspace.totalStampCount(), 0);
    }

    // Undo brings back everything the removal took: the entry with its
    // image, place, active and recent state, and its placements, which
    // still draw.
    void removedEntryComesBackOnUndo()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        StampLibrary& library = workspace.stampLibrary();
        open(workspace, dialogs, pdf({ {}, {} }));
        QFile png(m_dir.filePath("Siegel.png"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(markwell::test::makePng(40, 20, true));
        png.close();
        dialogs.answers = { png.fileName() };
        workspace.library()->importStampToLibrary();
        const StampPreset imported = *library.selectedPreset();
        // The image file's path and bytes are kept, so undo can be checked to restore the very
        // same file.
        const QString file = *library.folder().filePath(imported);
        const QByteArray bytes = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        workspace.document()->addStampToCurrentPage(imported);
        workspace.setCurrentPageIndex(1);
        workspace.document()->addStampToCurrentPage(imported);
        // Snapshots of map, preset order and recent ids. After undo, each must compare equal.
        const StampPageMap placed = workspace.stampsByPage();
        const QList<StampPreset> presets = library.presets();
        const QList<QUuid> recent = library.recentPresetIDs();

        // Removal takes both placements, deletes the image file and moves the library's selection
        // off the entry.
        workspace.library()->removePreset(imported.id());
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel aus Bibliothek entfernt."));
        QVERIFY(workspace.stampsByPage().empty());
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(library.selectedPresetID() != imported.id());

        // Undo brings back the placements, the preset order, the selection and the recent ids, and
        // the file with its original bytes.
        workspace.document()->undo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Rückgängig: Stempel mit Bibliothekseintrag entfernt."));
        QCOMPARE(workspace.stampsByPage(), placed);
        QCOMPARE(library.presets(), presets);
        QCOMPARE(library.selectedPresetID(), imported.id());
        QCOMPARE(library.recentPresetIDs(), recent);
        QFile back(file);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), bytes);
        // The library file says so too: a new store sees the entry.
        QVERIFY(StampLibrary().preset(imported.id()));
        // A new StampLibrary reads the stored library and finds the entry. Each restored placement
        // still has its 40 × 20 image.
        for (const auto& [page, list] : workspace.stampsByPage()) {
            for (const StampItem& item : list)
                QCOMPARE(item.image().size(), QSize(40, 20));
        }
        // Saved, they are drawn.
        const QString target = m_dir.filePath("zurueck.pdf");
        dialogs.answers = { target };
        // exportPDF saves without going through the splash, so the status is checked at once with
        // QCOMPARE.
        workspace.exportPDF();
        QCOMPARE(workspace.statusText(), QStringLiteral("PDF gespeichert: zurueck.pdf"));

        // Redo and undo again repeat the removal and the return, the file included.
        workspace.document()->redo();
        QVERIFY(workspace.stampsByPage().empty());
        QVERIFY(!library.preset(imported.id()));
        QVERIFY(!QFileInfo::exists(file));
        workspace.document()->undo();
        QVERIFY(library.preset(imported.id()));
        QVERIFY(QFileInfo::exists(file));
    }

    // An entry without placements: its removal is a step of its own, which
    // leaves the document as saved; the image is deleted for good only when
    // the step can no longer be undone.
    void removalWithoutPlacementsIsUndoable()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        StampLibrary& library = workspace.stampLibrary();
        open(workspace, dialogs, pdf({ {} }, QStringLiteral("leer.pdf")));
        const StampPreset entry = library.presets().last();
        const QString file = *library.folder().filePath(entry);
        const qsizetype count = library.presets().size();

        // The entry has no placements, so removing it changes no placement. hasUnsavedChanges
        // stays false, yet there is a step to undo.
        workspace.library()->removePreset(entry.id());
        QCOMPARE(library.presets().size(), count - 1);
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!workspace.hasUnsavedChanges());
        QVERIFY(workspace.undoStack().canUndo());
        workspace.document()->undo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Rückgängig: Stempel aus Bibliothek entfernt."));
        QCOMPARE(library.presets().size(), count);
        QVERIFY(QFileInfo::exists(file));

        workspace.document()->redo();
        QVERIFY(!QFileInfo::exists(file));
        // After redo the image is kept in a hidden folder under the library root, so undo can
        // still bring it back.
        const QString hidden = library.libraryRoot() + QStringLiteral("/.removed");
        // Lists files under the folder recursively, hidden ones included, and skips names ending
        // in .lock, so only kept images are counted.
        const auto filesIn = [](const QString& folder) {
            QStringList files;
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.endsWith(QStringLiteral(".lock")))
                    files.append(path);
            }
            return files;
        };
        QCOMPARE(filesIn(hidden).size(), 1);
        // Another document ends the history, and with it the kept image.
        open(workspace, dialogs, pdf({ {} }, QStringLiteral("anderes.pdf")));
        // Opening another document ends the history, and the kept image is deleted. Nothing was
        // unsaved, so no question was asked.
        QVERIFY(filesIn(hidden).isEmpty());
    }

    // Renaming is one step with its own undo, and leaves the document as saved.
    void renameIsUndoable()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        StampLibrary& library = workspace.stampLibrary();
        open(workspace, dialogs, pdf({ {} }));
        const QString png = m_dir.filePath("Bezahlt.png");
        QFile file(png);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(markwell::test::makePng(40, 20));
        file.close();
        QVERIFY(workspace.library()->importStampFile(png));
        const StampPreset entry = *library.selectedPreset();

        // The name is trimmed before it is stored. The rename does not mark the document unsaved,
        // and a new StampLibrary sees it on disk.
        QVERIFY(workspace.library()->renamePreset(entry.id(), QStringLiteral(" Freigegeben ")));
        QCOMPARE(workspace.statusText(), QStringLiteral("Stempel umbenannt: Freigegeben"));
        QCOMPARE(library.preset(entry.id())->displayName(), QStringLiteral("Freigegeben"));
        QVERIFY(!workspace.hasUnsavedChanges());
        QCOMPARE(StampLibrary().preset(entry.id())->displayName(), QStringLiteral("Freigegeben"));

        // Undo restores the old name both in memory and in the stored library.
        workspace.document()->undo();
        QCOMPARE(workspace.statusText(), QStringLiteral("Rückgängig: Stempel umbenannt."));
        QCOMPARE(library.preset(entry.id())->displayName(), entry.displayName());
        QCOMPARE(StampLibrary().preset(entry.id())->displayName(), entry.displayName());
        workspace.document()->redo();
        QCOMPARE(library.preset(entry.id())->displayName(), QStringLiteral("Freigegeben"));

        // Refused names change nothing and leave no step.
        const int steps = workspace.undoStack().count();
        // A name of only spaces is refused with a reason. Renaming to the name it already has
        // returns true but adds no step.
        QVERIFY(!workspace.library()->renamePreset(entry.id(), QStringLiteral("  ")));
        QCOMPARE(workspace.statusText(),
            QStringLiteral("Stempel konnte nicht umbenannt werden: Der Name darf nicht leer sein."));
        QVERIFY(workspace.library()->renamePreset(entry.id(), QStringLiteral("Freigegeben")));
        QCOMPARE(workspace.undoStack().count(), steps);
        // Built-in names are drawn anew at every start: they stay.
        QVERIFY(!workspace.library()->renamePreset(library.presets().first().id(), QStringLiteral("Anders")));
        // The first preset keeps its name. The refusal gives its reason and leaves the step count
        // alone.
        QCOMPARE(workspace.statusText(),
            QStringLiteral("Stempel konnte nicht umbenannt werden: Standardstempel behalten ihren Namen."));
        QCOMPARE(workspace.undoStack().count(), steps);
    }

    // A key never acts on a stamp the user cannot see: turning the page
    // drops the selection, and Delete only deletes on the page shown.
    void pageTurnClearsTheSelection()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ {}, {} }));
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        QVERIFY(workspace.selectedStampID());
        // Setting the page already shown keeps the selection.
        workspace.setCurrentPageIndex(0); // the same page: kept
        QVERIFY(workspace.selectedStampID());

        // Moving to page 1 drops the selection. The delete then finds nothing and removes nothing
        // from page 0.
        workspace.setCurrentPageIndex(1);
        QVERIFY(!workspace.selectedStampID());
        workspace.document()->deleteSelectedStamp();
        QCOMPARE(workspace.totalStampCount(), 1);
        QCOMPARE(workspace.currentPageIndex(), 1);

        // A selection that points elsewhere (set from outside) is cleared,
        // not deleted.
        const QUuid onFirst = workspace.stampsByPage().at(0).first().id();
        // A selection set from outside to a stamp on page 0, while page 1 is shown: the delete
        // clears it and removes nothing.
        workspace.setSelectedStampID(onFirst);
        workspace.document()->deleteSelectedStamp();
        QCOMPARE(workspace.totalStampCount(), 1);
        QCOMPARE(workspace.currentPageIndex(), 1);
        QVERIFY(!workspace.selectedStampID());
    }

    // The last ten PDFs opened, most recent first, each once; files that
    // have gone leave the list.
    void recentDocuments()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        RecentDocuments& recent = workspace.recentDocuments();
        QSignalSpy changed(&recent, &RecentDocuments::changed);
        QStringList opened;
        // Twelve files are opened. prepend keeps opened with the newest first, the same order the
        // list is expected in.
        for (int i = 1; i <= 12; ++i) {
            opened.prepend(pdf({ {} }, QStringLiteral("zuletzt-%1.pdf").arg(i)));
            workspace.document()->openPDFFile(opened.first());
        }
        // opened.at(3) is opened again and moves to the front once. move mirrors that, and only
        // the first ten are kept. The spy saw at least 12 + 1 changes.
        workspace.document()->openPDFFile(opened.at(3)); // again: to the front, once
        opened.move(3, 0);
        QCOMPARE(recent.paths(), opened.mid(0, 10));
        QVERIFY(changed.size() >= 13);

        // Not a PDF: not listed.
        workspace.document()->openPDFFile(markwell::test::writeNotAPdf(m_dir.path()));
        // A failed open does not add the path to the list.
        QCOMPARE(recent.paths(), opened.mid(0, 10));

        // Deleting a listed file drops it without another open: the first entry, then entries 2 to
        // 9, nine in all.
        QVERIFY(QFile::remove(opened.at(1)));
        QCOMPARE(recent.paths(), QStringList(opened.mid(0, 1)) + opened.mid(2, 8));
        // opened.at(2) is the eleventh file opened. Opening it from the list after its deletion
        // fails with its name and drops it.
        QVERIFY(QFile::remove(opened.at(2)));
        workspace.document()->openRecentDocument(opened.at(2));
        QCOMPARE(workspace.statusText(),
            QStringLiteral("PDF konnte nicht geladen werden: zuletzt-11.pdf gibt es nicht mehr."));
        QVERIFY(!recent.paths().contains(opened.at(2)));
        // A listed file that still exists opens and moves to the front. A new RecentDocuments
        // reads the same stored list.
        workspace.document()->openRecentDocument(opened.at(4));
        QCOMPARE(workspace.documentFileName(), QFileInfo(opened.at(4)).fileName());
        QCOMPARE(recent.paths().first(), opened.at(4));
        // Kept across runs.
        QCOMPARE(RecentDocuments().paths(), recent.paths());
    }

    // A PDF without pages is refused; the open document stays.
    void documentWithoutPagesIsRefused()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ {}, {} }, QStringLiteral("gut.pdf")));
        const auto before = workspace.pdfDocument();
        // An empty page list writes a PDF with no pages. Refusing it keeps the open document, its
        // file name and its page display.
        workspace.document()->openPDFFile(pdf({}, QStringLiteral("leer.pdf")));
        QCOMPARE(
            workspace.statusText(), QStringLiteral("PDF konnte nicht geladen werden: Das Dokument hat keine Seiten."));
        QCOMPARE(workspace.pdfDocument(), before);
        QCOMPARE(workspace.documentFileName(), QStringLiteral("gut.pdf"));
        QCOMPARE(workspace.pageDisplayText(), QStringLiteral("1 / 2"));
    }

    // Unsaved means: the placements differ from the last successful save or
    // from the opening, whichever came last.
    void unsavedChangesFollowTheHistory()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash(false));
        QVERIFY(!workspace.hasUnsavedChanges());
        open(workspace, dialogs, pdf({ {} }, QStringLiteral("brief.pdf")));
        QCOMPARE(workspace.documentFileName(), QStringLiteral("brief.pdf"));
        QVERIFY(!workspace.hasUnsavedChanges());
        // The spy counts flips of the unsaved flag: add, undo and redo make three.
        QSignalSpy changed(&workspace, &Workspace::unsavedChangesChanged);

        const StampPreset preset = *workspace.stampLibrary().selectedPreset();
        workspace.document()->addStampToCurrentPage(preset);
        QVERIFY(workspace.hasUnsavedChanges());
        workspace.document()->undo();
        QVERIFY(!workspace.hasUnsavedChanges()); // back where it was opened
        workspace.document()->redo();
        QVERIFY(workspace.hasUnsavedChanges());
        QCOMPARE(changed.size(), 3);

        // The splash is off, so the flow asks for a file at once. With no answer it is cancelled
        // and stays unsaved; with a target it saves and clears the flag.
        dialogs.answers = {}; // save dialog cancelled: still unsaved
        workspace.beginExportFlow();
        QVERIFY(workspace.hasUnsavedChanges());
        dialogs.answers = { m_dir.filePath("brief-gestempelt.pdf") };
        workspace.beginExportFlow();
        QVERIFY(!workspace.hasUnsavedChanges());

        const QUuid id = *workspace.selectedStampID();
        const QRectF rect = workspace.placements().findStamp(0, id)->rect;
        // Gesture 901 moves the saved stamp. Its undo returns to the saved state, so the flag
        // clears again.
        QVERIFY(workspace.changeStampRect(id, 0, rect.translated(5, 5), { StampRectChange::Kind::Move, 901 }));
        QVERIFY(workspace.hasUnsavedChanges());
        workspace.document()->undo(); // back to what the file holds
        QVERIFY(!workspace.hasUnsavedChanges());

        // Removing the entry takes its placement away: a change too.
        workspace.library()->removePreset(preset.id());
        QVERIFY(workspace.hasUnsavedChanges());
        // Another document starts without changes.
        dialogs.unsavedAnswers = { UnsavedWorkAnswer::Discard };
        // The question names the old document, and the new one starts with no changes.
        open(workspace, dialogs, pdf({ {} }, QStringLiteral("neu.pdf")));
        QCOMPARE(dialogs.unsavedQuestions, QStringList { QStringLiteral("brief.pdf") });
        QVERIFY(!workspace.hasUnsavedChanges());
    }

    // Opening another PDF while placements are unsaved asks first; each
    // answer does what it says, and the document changes only once that
    // answer allows it.
    void openingAnotherAsksFirst_data()
    {
        QTest::addColumn<UnsavedWorkAnswer>("answer");
        QTest::addColumn<bool>("saveConfirmed");
        QTest::addColumn<bool>("replaced");
        // Each row gives the answer to the unsaved question, whether the save dialog then gets a
        // target, and whether the new document must replace the old.
        QTest::newRow("discard") << UnsavedWorkAnswer::Discard << false << true;
        QTest::newRow("cancel") << UnsavedWorkAnswer::Cancel << false << false;
        QTest::newRow("save") << UnsavedWorkAnswer::Save << true << true;
        QTest::newRow("save, dialog cancelled") << UnsavedWorkAnswer::Save << false << false;
    }

    void openingAnotherAsksFirst()
    {
        QFETCH(UnsavedWorkAnswer, answer);
        QFETCH(bool, saveConfirmed);
        QFETCH(bool, replaced);
        ScriptedDialogs dialogs;
        // With this scheduler the splash ends only when runPending is called. The slot can then
        // check the state while it still shows.
        markwell::test::ManualScheduler splashEnd;
        Workspace workspace(&dialogs, quickSplash());
        workspace.setSplashEndScheduler(splashEnd.scheduler());
        open(workspace, dialogs, pdf({ {}, {} }, QStringLiteral("alt.pdf")));
        const auto before = workspace.pdfDocument();
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        const StampPageMap placements = workspace.stampsByPage();

        // A file that does not open costs no question.
        workspace.document()->openPDFFile(markwell::test::writeNotAPdf(m_dir.path()));
        // A file that fails to open is refused before any question, so nothing is recorded.
        QVERIFY(dialogs.unsavedQuestions.isEmpty());
        QCOMPARE(workspace.pdfDocument(), before);

        // The target is named by the data tag, so the rows' files do not clash in the shared
        // folder.
        const QString target = m_dir.filePath(QStringLiteral("alt-gestempelt-%1.pdf").arg(QTest::currentDataTag()));
        dialogs.unsavedAnswers = { answer };
        // A queued nullopt cancels the save dialog after a Save answer.
        dialogs.answers = { saveConfirmed ? std::optional<QString>(target) : std::nullopt };
        workspace.document()->openPDFFile(pdf({ {} }, QStringLiteral("neu.pdf")));
        QCOMPARE(dialogs.unsavedQuestions, QStringList { QStringLiteral("alt.pdf") });
        if (answer == UnsavedWorkAnswer::Save) {
            // The usual flow: splash, then the save dialog; the old document
            // stays until the save has succeeded.
            QVERIFY(workspace.showExportSplash());
            // Before and after the dialog the old document stays. The switch waits for posted
            // events, hence processPostedEvents.
            QCOMPARE(workspace.pdfDocument(), before);
            splashEnd.runPending();
            QCOMPARE(dialogs.requests.last().title, QStringLiteral("Neue PDF speichern"));
            QCOMPARE(QFileInfo::exists(target), saveConfirmed);
            QCOMPARE(workspace.pdfDocument(), before);
            markwell::test::processPostedEvents();
        }
        // After a replacement the status gives both the save and the load when there was a save.
        // The new document has no placements and no unsaved changes.
        if (replaced) {
            QVERIFY(workspace.pdfDocument() != before);
            // After a save, the line says both.
            QCOMPARE(workspace.statusText(),
                saveConfirmed
                    ? QStringLiteral("PDF gespeichert: %1; PDF geladen: neu.pdf").arg(QFileInfo(target).fileName())
                    : QStringLiteral("PDF geladen: neu.pdf"));
            QCOMPARE(workspace.documentFileName(), QStringLiteral("neu.pdf"));
            QCOMPARE(workspace.totalStampCount(), 0);
            QVERIFY(!workspace.hasUnsavedChanges());
        } else {
            // Not replaced: old document, file name and placements, still unsaved.
            QCOMPARE(workspace.pdfDocument(), before);
            QCOMPARE(workspace.documentFileName(), QStringLiteral("alt.pdf"));
            QCOMPARE(workspace.stampsByPage(), placements);
            QVERIFY(workspace.hasUnsavedChanges());
        }
        if (saveConfirmed) {
            // The written copy holds the old document's two pages.
            const auto saved = test::openPdf(target);
            QVERIFY(saved);
            QCOMPARE(saved->pageCount(), 2);
        }
    }

    // Closing the document asks like opening another; after a chosen save
    // it closes once the copy is written, and leaves the state without one.
    void closeDocumentAsksFirst()
    {
        ScriptedDialogs dialogs;
        markwell::test::ManualScheduler splashEnd;
        Workspace workspace(&dialogs, quickSplash());
        workspace.setSplashEndScheduler(splashEnd.scheduler());
        // With nothing open, closing leaves the initial text.
        workspace.document()->closeDocument(); // nothing open: nothing to do
        QCOMPARE(workspace.statusText(), Workspace::initialStatusText);

        open(workspace, dialogs, pdf({ {}, {} }, QStringLiteral("zu.pdf")));
        // Nothing unsaved, so it closes without a question and clears the file name and page
        // display.
        workspace.document()->closeDocument(); // nothing unsaved: no question
        QVERIFY(dialogs.unsavedQuestions.isEmpty());
        QVERIFY(!workspace.pdfDocument());
        QCOMPARE(workspace.statusText(), QStringLiteral("PDF geschlossen: zu.pdf"));
        QCOMPARE(workspace.pageDisplayText(), QStringLiteral("–"));
        QVERIFY(workspace.documentFileName().isEmpty());

        open(workspace, dialogs, pdf({ {}, {} }, QStringLiteral("zu.pdf")));
        workspace.document()->addStampToCurrentPage(workspace.stampLibrary().selectedPreset());
        const QString target = m_dir.filePath(QStringLiteral("zu-gestempelt.pdf"));
        dialogs.unsavedAnswers = { UnsavedWorkAnswer::Save };
        dialogs.answers = { target };
        // Save starts the splash with the document still open. The copy is written when the splash
        // ends, and the close follows through posted events, leaving no placements, changes or
        // history.
        workspace.document()->closeDocument();
        QVERIFY(workspace.showExportSplash());
        QVERIFY(workspace.pdfDocument());
        splashEnd.runPending();
        QVERIFY(QFileInfo::exists(target));
        markwell::test::processPostedEvents();
        QVERIFY(!workspace.pdfDocument());
        QCOMPARE(workspace.totalStampCount(), 0);
        QVERIFY(!workspace.hasUnsavedChanges());
        QVERIFY(!workspace.undoStack().canUndo());
    }

    // While the splash is shown no action is handed out: no dialog, no
    // change, and the status line keeps the splash's text.
    void nothingStartsUnderTheSplash()
    {
        ScriptedDialogs dialogs;
        markwell::test::ManualScheduler splashEnd;
        Workspace workspace(&dialogs, quickSplash());
        workspace.setSplashEndScheduler(splashEnd.scheduler());
        open(workspace, dialogs, pdf({ {}, {} }, QStringLiteral("laeuft.pdf")));
        const StampPreset preset = *workspace.stampLibrary().selectedPreset();
        workspace.document()->addStampToCurrentPage(preset);
        workspace.document()->addStampToCurrentPage(preset);
        workspace.document()->undo();
        const auto document = workspace.pdfDocument();
        const StampPageMap placements = workspace.stampsByPage();
        const qsizetype presets = workspace.stampLibrary().presets().size();

        // The export splash starts here with one redo pending. That lets the slot show the history
        // is untouched while it shows.
        workspace.beginExportFlow();
        QVERIFY(workspace.showExportSplash());
        const QString splashText = workspace.statusText();
        const qsizetype requests = dialogs.requests.size();

        // Neither the library's actions nor the document's are handed out;
        // the window's controls are checked against it one by one in
        // tst_contentview.
        QVERIFY(!workspace.library());
        // Both return nothing while the splash shows. After posted events run, nothing has
        // changed: requests, document, map, presets, selection, redo and status.
        QVERIFY(!workspace.document());
        markwell::test::processPostedEvents();

        QCOMPARE(dialogs.requests.size(), requests);
        QVERIFY(dialogs.unsavedQuestions.isEmpty());
        QCOMPARE(workspace.pdfDocument(), document);
        QCOMPARE(workspace.stampsByPage(), placements);
        QCOMPARE(workspace.stampLibrary().presets().size(), presets);
        QCOMPARE(workspace.stampLibrary().selectedPresetID(), std::optional<QUuid>(preset.id()));
        QVERIFY(workspace.undoStack().canRedo());
        QCOMPARE(workspace.statusText(), splashText);

        // The splash ends into the one save dialog.
        splashEnd.runPending();
        // Ending the splash opens exactly one save dialog. It has no answer and is cancelled,
        // after which both actions are handed out again.
        QCOMPARE(dialogs.requests.size(), requests + 1);
        QCOMPARE(dialogs.requests.last().title, QStringLiteral("Neue PDF speichern"));
        markwell::test::processPostedEvents();
        // The save was cancelled: both are at hand again.
        QVERIFY(!workspace.showExportSplash());
        QVERIFY(workspace.library());
        QVERIFY(workspace.document());
    }

    // Files dropped on the window: one PDF opens, PNGs are imported one by
    // one; everything else is refused with a status text and no change.
    void droppedFiles_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("imported");
        QTest::addColumn<QString>("status");
        // The one refusal text for every drop that is neither exactly one PDF nor only PNGs.
        const QString refused = QStringLiteral("Ablegen nicht möglich: Bitte eine PDF-Datei oder PNG-Bilder ablegen.");
        QTest::newRow("one PDF") << QStringList { "abgelegt.PDF" } << "abgelegt.PDF" << 0
                                 << "PDF geladen: abgelegt.PDF";
        QTest::newRow("one PNG") << QStringList { "Siegel.png" } << QString() << 1 << "Stempel importiert: Siegel";
        QTest::newRow("two PNGs") << QStringList { "Siegel.png", "Zweites.PNG" } << QString() << 2
                                  << "Stempel importiert: Siegel, Zweites";
        // A broken PNG alone gives the import failure. Among several files, each is tried, and a
        // failure names its file. fehlt.png is never written, so only its prefix is matched.
        QTest::newRow("one PNG that is not one")
            << QStringList { "kaputt.png" } << QString() << 0
            << "Stempel konnte nicht importiert werden: Die Datei ist kein lesbares Bild.";
        // Every file is tried, and the line names each one that failed.
        QTest::newRow("a PNG that is not one")
            << QStringList { "kaputt.png", "Siegel.png", "Zweites.PNG", "fehlt.png" } << QString() << 2
            << "2 von 4 importiert; kaputt.png: Die Datei ist kein lesbares Bild.; fehlt.png: ";
        QTest::newRow("text file") << QStringList { "notiz.txt" } << QString() << 0 << refused;
        QTest::newRow("two PDFs") << QStringList { "abgelegt.PDF", "zweite.pdf" } << QString() << 0 << refused;
        QTest::newRow("PDF and PNG") << QStringList { "abgelegt.PDF", "Siegel.png" } << QString() << 0 << refused;
        QTest::newRow("PNG and text") << QStringList { "Siegel.png", "notiz.txt" } << QString() << 0 << refused;
        QTest::newRow("web address") << QStringList { "https://example.org/a.pdf" } << QString() << 0 << refused;
        QTest::newRow("nothing") << QStringList {} << QString() << 0 << refused;
    }

    void droppedFiles()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, opened);
        QFETCH(int, imported);
        QFETCH(QString, status);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        markwell::test::writeFixturePdf(folder.path(), { {}, {} }, { QStringLiteral("abgelegt.PDF") });
        markwell::test::writeFixturePdf(folder.path(), { {} }, { QStringLiteral("zweite.pdf") });
        // Writes the given bytes under the name. QVERIFY returns only from the lambda, and the
        // file closes when the QFile goes out of scope.
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("Siegel.png", markwell::test::makePng(40, 20));
        write("Zweites.PNG", markwell::test::makePng(30, 30));
        write("kaputt.png", "kein Bild");
        write("notiz.txt", "Notiz");

        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, quickSplash());
        open(workspace, dialogs, pdf({ {} }, QStringLiteral("vorher.pdf")));
        const auto before = workspace.pdfDocument();
        const qsizetype presets = workspace.stampLibrary().presets().size();
        const qsizetype requests = dialogs.requests.size();
        QList<QUrl> urls;
        // Names with a scheme become remote URLs; the others become local file URLs in the folder.
        for (const QString& name : names)
            urls.append(name.contains("://") ? QUrl(name) : QUrl::fromLocalFile(folder.filePath(name)));

        workspace.document()->openDroppedFiles(urls);
        // The status is matched by prefix. The preset count grows by the imports, the document
        // changes only for the one-PDF row, and dropping opens no dialog.
        QVERIFY2(workspace.statusText().startsWith(status), qPrintable(workspace.statusText()));
        QCOMPARE(workspace.stampLibrary().presets().size(), presets + imported);
        QCOMPARE(workspace.documentFileName(), opened.isEmpty() ? QStringLiteral("vorher.pdf") : opened);
        QCOMPARE(workspace.pdfDocument() != before, !opened.isEmpty());
        QCOMPARE(dialogs.requests.size(), requests); // no dialog for dropped files
    }
};

// Runs the class under a QGuiApplication through the suite's own main macro.
MARKWELL_TEST_MAIN(TestWorkspace, QGuiApplication)
#include "tst_workspace.moc"
