// SPDX-License-Identifier: GPL-3.0-or-later
// The text stamp designer and the form that asks a stamp's fields, driven
// as a user would: typing, choosing, saving, Enter and Escape.
#include "ContextMenuDriver.h"
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "model/DocumentActions.h"

#include "library/NumberCounter.h"
#include "library/PresetListModel.h"
#include "model/Workspace.h"
#include "ui/ContentView.h"
#include "ui/FieldForm.h"
#include "ui/LibraryGrid.h"
#include "ui/PresetThumbnail.h"
#include "ui/PresetViews.h"
#include "ui/Sidebar.h"
#include "ui/SidebarProbe.h"
#include "ui/TextStampDesigner.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace markwell;

// Each slot builds its own workspace on scripted dialogs; m_dir lives as long as the test object
// and holds the fixture PDFs and the exported file that the slots write.
class TestTextStampDesigner : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // A new stamp from a template, changed and saved; opened again on it,
    // changed once more.
    void designAndEdit()
    {
        // The scripted dialogs answer file prompts from their answers list, so each slot sets that
        // list just before openPDF or exportPDF asks for a path.
        test::ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, WorkspaceSettings { false, 0 });
        // The count from before lets the test require exactly one new preset after the first save
        // and none after the second.
        const qsizetype before = workspace.stampLibrary().presets().size();
        {
            TextStampDesigner designer(workspace);
            // Index 0 is the new-stamp entry; only there is the template choice enabled, which the
            // check on the second designer relies on.
            QCOMPARE(designer.stampChoice()->currentIndex(), 0); // a new one
            QVERIFY(!designer.preview()->pixmap().isNull());
            // With an empty name the save button is disabled, so the name must be typed before
            // saving is possible.
            designer.nameEdit()->clear();
            QVERIFY(!designer.saveButton()->isEnabled());
            QTest::keyClicks(designer.nameEdit(), QStringLiteral("Eingang"));
            // Four line edits are filled or cleared here; the two emptied ones are dropped from
            // the definition, which is why it has 2 lines, not 4.
            designer.lineEdit(0)->setText(QStringLiteral("EINGEGANGEN"));
            designer.lineEdit(1)->setText(QStringLiteral("{Datum} € ß"));
            designer.lineEdit(2)->clear();
            designer.lineEdit(3)->clear();
            // Size box 0 belongs to the first line and shows up as lines[0].size 24.0.
            designer.sizeBox(0)->setValue(24);
            // The frame combo's index is the StampFrame value cast to int.
            designer.frameBox()->setCurrentIndex(static_cast<int>(StampFrame::Double));
            QVERIFY(designer.saveButton()->isEnabled());
            // definition() reads what the form shows now, before anything is saved.
            const TextStampDefinition shown = designer.definition();
            QCOMPARE(shown.lines.size(), 2);
            QCOMPARE(shown.lines[0].size, 24.0);
            QCOMPARE(shown.frame, StampFrame::Double);
            // A click on save accepts the dialog; the designer's scope then ends, so the library
            // checks below run with no designer open.
            QTest::mouseClick(designer.saveButton(), Qt::LeftButton);
            QCOMPARE(designer.result(), int(QDialog::Accepted));
        }
        QCOMPARE(workspace.stampLibrary().presets().size(), before + 1);
        // The saved stamp becomes the selected preset, which lets the second designer open on it.
        const StampPreset created = *workspace.stampLibrary().selectedPreset();
        QCOMPARE(created.displayName(), QStringLiteral("Eingang"));
        QCOMPARE(workspace.statusText(), QStringLiteral("Textstempel angelegt: Eingang"));
        // The placeholder, the euro sign and ß are stored exactly as typed.
        QCOMPARE(workspace.textStamps().store().definition(created.id())->lines[1].text, QStringLiteral("{Datum} € ß"));

        // The active entry is a text stamp: the designer opens on it.
        TextStampDesigner again(workspace);
        // The stamp choice carries each preset's id as item data.
        QCOMPARE(again.stampChoice()->currentData().toUuid(), created.id());
        QCOMPARE(again.lineEdit(0)->text(), QStringLiteral("EINGEGANGEN"));
        QVERIFY(!again.templateChoice()->isEnabled());
        again.lineEdit(0)->setText(QStringLiteral("EINGANG"));
        // Saving an existing stamp changes it in place: the preset count stays at before + 1 and
        // the status says "geändert".
        again.save();
        QCOMPARE(workspace.stampLibrary().presets().size(), before + 1);
        QCOMPARE(workspace.textStamps().store().definition(created.id())->lines[0].text, QStringLiteral("EINGANG"));
        QCOMPARE(workspace.statusText(), QStringLiteral("Textstempel geändert: Eingang"));
    }

    // Placing asks in the form; Enter places with what was typed, Escape drops it.
    void fieldForm()
    {
        test::ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, WorkspaceSettings { false, 0 });
        // With no initials known, the form also asks for {Kürzel}; after the first placement they
        // are known and only Betrag is asked.
        workspace.textStamps().store().setInitials({});
        const StampPreset preset = workspace.textStamps()
                                       .store()
                                       .create(QStringLiteral("Bezahlt"),
                                           textstamp::fromLineText(QStringLiteral("BEZAHLT|{Betrag} {Kürzel}")))
                                       .value();
        // One fixture page, opened by the openPDF call below, gives addStampToCurrentPage a page
        // to place on.
        dialogs.answers = { test::writeFixturePdf(m_dir.path(), { {} }) };
        workspace.document()->openPDF();
        QWidget window;
        FieldForm form(workspace, &window);
        // Without this connection, a stamp with fields would request the form and nothing would
        // show it.
        connect(&workspace, &Workspace::textStampFieldsRequested, &form, &FieldForm::ask);
        window.show();

        // The request is synchronous: the form is visible right after this call, with no event
        // loop in between.
        workspace.document()->addStampToCurrentPage(preset);
        QVERIFY(form.isVisible());
        // The pipe splits the stamp into two lines; their fields, in order, are Betrag and then
        // Kürzel.
        QCOMPARE(form.edits().size(), 2); // Betrag, then the initials
        form.edits()[0]->setText(QStringLiteral("12,50 €")); // keyClicks types ASCII only
        QTest::keyClicks(form.edits()[1], QStringLiteral("MK"));
        // Return in the last field accepts the form and places the stamp with both values.
        QTest::keyClick(form.edits()[1], Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(workspace.totalStampCount(), 1);
        const StampItem placed = workspace.stampsByPage().at(0).first();
        QCOMPARE(workspace.textStamps().sources().value(placed.id()).values.free.value(QStringLiteral("Betrag")),
            QStringLiteral("12,50 €"));

        // The second placement of the same preset prefills Betrag with the last value typed.
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(form.edits().size(), 1); // the initials are known now
        QCOMPARE(form.edits()[0]->text(), QStringLiteral("12,50 €"));
        // Escape cancels: the stamp count stays at 1 and the status reports the cancellation.
        QTest::keyClick(form.edits()[0], Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(workspace.totalStampCount(), 1);
        QCOMPARE(workspace.statusText(), QStringLiteral("Einfügen abgebrochen."));
    }

    // The library's pictures of a numbered stamp show the next number as
    // soon as one is taken: by a save here, by another process, or when
    // the stamp is changed in the designer.
    void libraryShowsNextNumber()
    {
        test::ScriptedDialogs dialogs;
        // The full content view is shown so the sidebar builds its library tiles and recent rows.
        ContentView view(&dialogs, WorkspaceSettings { false, 0 });
        view.resize(1200, 800);
        view.show();
        Workspace& workspace = view.workspace();
        const StampPreset preset
            = workspace.textStamps()
                  .store()
                  .create(QStringLiteral("Eingang"), textstamp::fromLineText(QStringLiteral("EINGANG|Nr. {Nr}")))
                  .value();
        // The QPointers turn null if the sidebar replaces the tile or row; shows() then returns
        // false instead of touching a deleted widget.
        QPointer<PresetTile> tile = test::SidebarProbe(view.sidebar()).libraryGrid()->revealTile(preset.id());
        QVERIFY(tile);
        const int recent = test::SidebarProbe(view.sidebar()).recentModel().rowOf(preset.id());
        QVERIFY(recent >= 0);
        QPointer<PresetRow> row = test::SidebarProbe(view.sidebar()).recentRows().at(recent);
        // True only if both pictures differ from the earlier image and equal the library's current
        // thumbnail for the preset.
        const auto shows = [&](const QImage& before) {
            const QImage now = *workspace.stampLibrary().thumbnail(preset);
            return tile && row && tile->thumbnail()->image() != before && tile->thumbnail()->image() == now
                && row->thumbnail()->image() == now;
        };

        // Saved with the stamp: the number is taken and the next one shown at once.
        QImage before = tile->thumbnail()->image();
        dialogs.answers = { test::writeFixturePdf(m_dir.path(), { {} }) };
        workspace.document()->openPDF();
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(workspace.totalStampCount(), 1);
        // This answer is the export target; the save with the stamp takes a number, as the status
        // text shows.
        dialogs.answers = { m_dir.filePath(QStringLiteral("eingang.pdf")) };
        workspace.exportPDF();
        QVERIFY(workspace.statusText().contains(QStringLiteral("Eingangsnummer")));
        QVERIFY(shows(before));

        // Another process takes one: followed when the folder is seen to change.
        before = tile->thumbnail()->image();
        // The counter takes this year's next number directly in the library folder; QTRY waits
        // until the folder watch notices the change and redraws.
        QVERIFY(NumberCounter(workspace.stampLibrary().libraryRoot()).take(QDate::currentDate().year()));
        QTRY_VERIFY(shows(before));

        // A new look from the designer.
        before = tile->thumbnail()->image();
        // Saving from the designer renders the new look; shows() is checked at once, without
        // waiting.
        TextStampDesigner designer(workspace);
        designer.lineEdit(0)->setText(QStringLiteral("EINGEGANGEN"));
        designer.save();
        QVERIFY(shows(before));
    }

    // A text stamp's tile offers "Bearbeiten …": the designer opens on it,
    // even while another entry was active. Other tiles do not offer it.
    void editFromTile()
    {
        test::ScriptedDialogs dialogs;
        ContentView view(&dialogs, WorkspaceSettings { false, 0 });
        view.resize(1200, 800);
        view.show();
        Workspace& workspace = view.workspace();
        const StampPreset preset
            = workspace.textStamps()
                  .store()
                  .create(QStringLiteral("Geprüft"), textstamp::fromLineText(QStringLiteral("GEPRÜFT|{Datum}")))
                  .value();
        // Any preset other than the new one, picked from the first or last place, so that the
        // selection has to move back on "Bearbeiten …".
        const StampPreset other = workspace.stampLibrary().presets().first().id() == preset.id()
            ? workspace.stampLibrary().presets().last()
            : workspace.stampLibrary().presets().first();
        workspace.library()->chooseLibraryEntry(other);

        // With no document open, "Einfügen" on the plain tile only reports that, and its menu has
        // no "Bearbeiten …" entry.
        QPointer<PresetTile> plain = test::SidebarProbe(view.sidebar()).libraryGrid()->revealTile(other.id());
        QVERIFY(plain);
        // No document is open: "Einfügen" only says so.
        QVERIFY(
            !test::chooseFromContextMenu(plain, QStringLiteral("Einfügen")).contains(QStringLiteral("Bearbeiten …")));

        std::optional<QUuid> openedOn;
        QTimer closer;
        // The designer runs modally and blocks chooseFromContextMenu; this zero-interval timer
        // fires inside the modal loop, records the stamp it opened on, rejects it and stops.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* designer = qobject_cast<TextStampDesigner*>(QApplication::activeModalWidget())) {
                closer.stop();
                openedOn = designer->stampChoice()->currentData().toUuid();
                designer->reject();
            }
        });
        closer.start(0);
        QPointer<PresetTile> tile = test::SidebarProbe(view.sidebar()).libraryGrid()->revealTile(preset.id());
        QVERIFY(tile);
        // The full menu of a text stamp's tile, which chooseFromContextMenu returns after
        // triggering "Bearbeiten …".
        QCOMPARE(test::chooseFromContextMenu(tile, QStringLiteral("Bearbeiten …")),
            QStringList(
                { "Einfügen", "Umbenennen", "Bearbeiten …", "Aussehen des gewählten Stempels als Vorgabe merken (aus)",
                    "Vorgabe zurücksetzen (aus)", "Entfernen" }));
        // QTRY because openedOn is set from the timer.
        QTRY_VERIFY(openedOn.has_value());
        QCOMPARE(*openedOn, preset.id());
        // Opening the designer from the tile also makes that tile's preset the selected one.
        QCOMPARE(workspace.stampLibrary().selectedPresetID(), std::optional<QUuid>(preset.id()));
    }
};

MARKWELL_TEST_MAIN(TestTextStampDesigner, QApplication)
#include "tst_textstampdesigner.moc"
