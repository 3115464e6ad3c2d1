// SPDX-License-Identifier: GPL-3.0-or-later
// Library entry row and tile: what they show and which callback a click
// reaches; also the grid's column count and the symbol images.
#include "ContextMenuDriver.h"
#include "common/TestEnvironment.h"
#include "ui/Appearance.h"
#include "ui/ElidedLabel.h"
#include "ui/LibraryGrid.h"
#include "ui/PresetViews.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace markwell;

namespace {

// Counts how often each callback handed to a row or tile has run, so a test can tell which
// callback a click reached by comparing the three numbers before and after.
struct Calls {
    int select = 0;
    int insert = 0;
    int remove = 0;
};

// A plain 200 × 100 picture filled red; passing it gives the views a real image, while passing
// std::nullopt instead makes them show their fallback.
QImage someImage()
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// An entry with two date-times; rowShowsCreationDate expects the row's date text to come from the
// first one, 5 March 2026, not the 20 November one.
StampPreset imported(const QString& name = QStringLiteral("Firmenstempel"))
{
    return StampPreset(name, QStringLiteral("a.png"), std::nullopt, QDateTime(QDate(2026, 3, 5), QTime(9, 0)),
        QDateTime(QDate(2026, 11, 20), QTime(9, 0)));
}

// An entry with no dates and a last argument of "geprueft"; fallbackAndMarks expects such an entry
// to show its own picture and the standard mark.
StampPreset builtin()
{
    return StampPreset(QStringLiteral("Geprüft"), QStringLiteral("builtin-geprueft.png"), std::nullopt, std::nullopt,
        std::nullopt, QStringLiteral("geprueft"));
}

// Builds a shown row 330 wide, the same width the grid table calls "sidebar". The lambdas capture
// calls by reference, so calls must outlive the returned row.
std::unique_ptr<PresetRow> makeRow(Calls& calls, const StampPreset& preset, std::optional<QImage> image = someImage())
{
    auto row = std::make_unique<PresetRow>(
        preset, image, false, [&] { ++calls.select; }, [&] { ++calls.insert; });
    row->resize(330, row->height());
    row->show();
    return row;
}

// Builds a shown tile 160 wide; its height comes from heightFor for this preset, so the name area
// has the room the tile itself computes for that name.
std::unique_ptr<PresetTile> makeTile(Calls& calls, const StampPreset& preset, std::optional<QImage> image = someImage())
{
    auto tile = std::make_unique<PresetTile>(
        preset, image, false, [&] { ++calls.select; }, [&] { ++calls.insert; }, [&] { ++calls.remove; });
    tile->resize(160, PresetTile::heightFor(preset, 160));
    tile->show();
    return tile;
}

} // namespace

class TestPresetViews : public QObject {
    Q_OBJECT
private slots:
    // The insert button reaches only insert, and empty space inside the row reaches only select. A
    // click at (1, 1) reaches neither, because it lies outside the rounded outline.
    void rowClicks()
    {
        Calls calls;
        auto row = makeRow(calls, imported());
        QTest::mouseClick(row->insertButton(), Qt::LeftButton);
        QCOMPARE(calls.insert, 1);
        QCOMPARE(calls.select, 0);

        // Empty space between the texts and the button.
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(row->insertButton()->x() - 8, row->height() / 2));
        QCOMPARE(calls.select, 1);
        QCOMPARE(calls.insert, 1);

        // The corner outside the rounded rectangle is not the row.
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(calls.select, 1);
    }

    // Single clicks on the two buttons reach insert and remove and leave select untouched; only
    // clicks on the tile's empty space select it or, when doubled, insert.
    void tileClicks()
    {
        Calls calls;
        auto tile = makeTile(calls, builtin());
        QTest::mouseClick(tile->insertButton(), Qt::LeftButton);
        QCOMPARE(calls.insert, 1);
        QTest::mouseClick(tile->deleteButton(), Qt::LeftButton);
        QCOMPARE(calls.remove, 1);
        QCOMPARE(calls.select, 0);

        // The double click lands on the delete button; insert must stay at 1, since only a double
        // click on the tile's own surface inserts.
        QTest::mouseDClick(tile->deleteButton(), Qt::LeftButton);
        QCOMPARE(calls.insert, 1); // a double click on a button is no double click on the tile
        QCOMPARE(calls.select, 0);

        // A point 12 pixels in from the right edge at mid-height, which the test takes to be free
        // of buttons and text.
        const QPoint empty(tile->width() - 12, tile->height() / 2);
        QTest::mouseClick(tile.get(), Qt::LeftButton, {}, empty);
        QCOMPARE(calls.select, 1);
        QCOMPARE(calls.insert, 1);

        // The double click on empty space raises insert to 2. Select may be counted again here,
        // but it is not checked.
        QTest::mouseDClick(tile.get(), Qt::LeftButton, {}, empty);
        QCOMPARE(calls.insert, 2);
    }

    // "Umbenennen" opens an editor over the name; Return hands the new name
    // on once, Escape and an unchanged name hand on nothing.
    void tileRenamesInPlace()
    {
        Calls calls;
        auto tile = makeTile(calls, imported());
        QStringList renamed;
        tile->setOnRename([&](const QString& name) { renamed.append(name); });
        // An imported entry's menu offers three entries; the helper returns the offered texts and
        // triggers the named one.
        QCOMPARE(test::chooseFromContextMenu(tile.get(), QStringLiteral("Umbenennen")),
            QStringList({ "Einfügen", "Umbenennen", "Entfernen" }));
        // The editor may appear only after the menu choice has run, so the test waits for it.
        QTRY_VERIFY(tile->renameEditor());
        QCOMPARE(tile->renameEditor()->text(), QStringLiteral("Firmenstempel"));
        QTest::keyClicks(tile->renameEditor(), QStringLiteral("Eingang"));
        QTest::keyClick(tile->renameEditor(), Qt::Key_Return);
        // On Return the editor is gone at once, but the name may be handed on later; this is why
        // the next check waits.
        QVERIFY(!tile->renameEditor());
        QTRY_COMPARE(renamed, QStringList { QStringLiteral("Eingang") });

        // The editor opens directly, without going through the menu. Typing "Anders" and then
        // pressing Escape must hand nothing on.
        tile->startRename();
        QTest::keyClicks(tile->renameEditor(), QStringLiteral("Anders"));
        QTest::keyClick(tile->renameEditor(), Qt::Key_Escape);
        tile->startRename();
        QTest::keyClick(tile->renameEditor(), Qt::Key_Return); // unchanged
        // Posted events are run first, so a late hand-on from Escape or the unchanged Return would
        // be counted before the size is checked.
        test::processPostedEvents();
        QCOMPARE(renamed.size(), 1);
    }

    // With no image, both row and tile show the fallback, and an imported entry carries no
    // standard mark.
    void fallbackAndMarks()
    {
        Calls calls;
        auto row = makeRow(calls, imported(), std::nullopt);
        auto tile = makeTile(calls, imported(), std::nullopt);
        QVERIFY(row->thumbnail()->showsFallback());
        QVERIFY(tile->thumbnail()->showsFallback());
        QVERIFY(!tile->showsStandardMark());
        QVERIFY(hasBundledSymbol(QStringLiteral("photo")));

        auto shown = makeTile(calls, builtin());
        QVERIFY(!shown->thumbnail()->showsFallback());
        QVERIFY(shown->showsStandardMark());
        // The delete button stays visible on a built-in entry as well.
        QVERIFY(shown->deleteButton()->isVisibleTo(shown.get())); // built-ins can be deleted too
    }

    void highlightFollowsSelection()
    {
        Calls calls;
        auto tile = makeTile(calls, imported());
        QVERIFY(!tile->isSelected());
        tile->setSelected(true);
        QVERIFY(tile->isSelected());
    }

    // The tile's name is cut to exactly two lines, the second ending in an ellipsis (U+2026). The
    // row keeps the full name in nameText and elides only what its label shows, and its height
    // stays 72.
    void longNames()
    {
        Calls calls;
        const QString name = QStringLiteral("Ein sehr langer Stempelname, der nie und nimmer in eine oder zwei Zeilen "
                                            "einer Kachel passt, egal wie schmal die Schrift ist");
        auto tile = makeTile(calls, imported(name));
        const QStringList lines = tile->nameText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));

        auto row = makeRow(calls, imported(name));
        QCOMPARE(row->nameText(), name);
        auto* label = row->findChild<ElidedLabel*>();
        QVERIFY(label);
        QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(row->height(), 72);
    }

    void rowShowsCreationDate()
    {
        // The German locale is the default only while the row is built and is reset to C before
        // the check. The expected German text shows that the date is formatted when the row is
        // made.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Calls calls;
        auto row = makeRow(calls, imported());
        QLocale::setDefault(QLocale::c());
        QCOMPARE(row->dateText(), QStringLiteral("5. März 2026"));
    }

    void abbreviatedDates_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("5. März 2026");
        QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                    << QStringLiteral("Mar 5, 2026");
        QTest::newRow("British English") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                         << QStringLiteral("5 Mar 2026");
    }
    // The format follows the locale passed in: German puts the day first with a full month name,
    // US English puts the month first, and British English puts the day first with the month
    // abbreviated.
    void abbreviatedDates()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QCOMPARE(abbreviatedDateText(QDateTime(QDate(2026, 3, 5), QTime(12, 0)), locale), text);
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("nothing") << 0 << 1;
        QTest::newRow("narrower than one") << 80 << 1;
        QTest::newRow("one") << 120 << 1;
        QTest::newRow("just under two") << 249 << 1;
        QTest::newRow("two") << 250 << 2;
        QTest::newRow("sidebar") << 330 << 2;
        QTest::newRow("three") << 380 << 3;
    }
    // From the table, the step from one to two columns lies between widths 249 and 250. Widths of
    // 0 and 80, narrower than a tile, still give one column, and 380 gives three.
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(libraryGridColumns(width), columns);
    }

    void symbolsNeverMissing_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "doc.richtext", "photo.on.rectangle", "star.square.on.square", "photo", "trash" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Each name must be bundled, give a non-null icon, and draw at least one pixel with nonzero
    // alpha at 24 pixels.
    void symbolsNeverMissing()
    {
        QFETCH(QString, name);
        QVERIFY(hasBundledSymbol(name));
        QVERIFY(!symbolIcon(name).isNull());
        const QImage image = symbolPixmap(name, 24, Qt::black, 1.0).toImage();
        // Something is drawn.
        bool inked = false;
        // The nested loops stop at the first pixel that is not fully transparent.
        for (int y = 0; y < image.height() && !inked; ++y)
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(inked);
        QVERIFY(!applicationIcon().isNull());
    }
};

MARKWELL_TEST_MAIN(TestPresetViews, QApplication)
#include "tst_presetviews.moc"
