// SPDX-License-Identifier: GPL-3.0-or-later
// The page overview's model without a window: thumbnail sizes, stamp
// counts that follow every change and undo, and thumbnails rendered only
// for the rows asked for, only once released.
#include "ui/PageThumbnailModel.h"

#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "platform/PdfRenderer.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

class TestPageThumbnailModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void thumbnailSizeFitsTheBox_data()
    {
        QTest::addColumn<QSizeF>("display");
        QTest::addColumn<QSizeF>("expected");
        const QSizeF box(72, 96);
        QTest::newRow("letter: width bound") << QSizeF(612, 792) << QSizeF(72, 72 * 792 / 612.0);
        QTest::newRow("landscape") << QSizeF(842, 595) << QSizeF(72, 72 * 595 / 842.0);
        QTest::newRow("tall strip") << QSizeF(100, 2000) << QSizeF(4.8, 96);
        QTest::newRow("in inches (user unit)") << QSizeF(8.5, 11) << QSizeF(72, 72 * 11 / 8.5);
        QTest::newRow("a sliver keeps a pixel") << QSizeF(1, 10000) << QSizeF(1, 96);
        QTest::newRow("empty page: the box") << QSizeF(0, 0) << box;
    }

    void thumbnailSizeFitsTheBox()
    {
        QFETCH(QSizeF, display);
        QFETCH(QSizeF, expected);
        const QSizeF size = thumbnailSize(display, QSizeF(72, 96));
        QVERIFY2(std::abs(size.width() - expected.width()) < 1e-9 && std::abs(size.height() - expected.height()) < 1e-9,
            qPrintable(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())));
    }

    // The count of every page follows inserting, copying, deleting and
    // their undo; each change names only the pages it touched.
    void stampCountsFollowEveryChange()
    {
        ScriptedDialogs dialogs;
        Workspace ws(&dialogs);
        PageThumbnailModel model(ws.placements());
        dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), QList<FixturePage>(4)) };
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        ws.document()->openPDF();
        model.setDocument(ws.pdfDocument());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("3"));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const auto changedRows = [&changed] {
            QList<int> rows;
            for (const QList<QVariant>& args : std::as_const(changed)) {
                const int from = args[0].toModelIndex().row();
                const int to = args[1].toModelIndex().row();
                if (args[2].value<QList<int>>().contains(PageThumbnailModel::StampCountRole))
                    for (int row = from; row <= to; ++row)
                        rows.append(row);
            }
            changed.clear();
            return rows;
        };
        ws.setCurrentPageIndex(2);
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QCOMPARE(changedRows(), QList<int> { 2 });
        QCOMPARE(model.stampCount(2), 1);
        QCOMPARE(model.data(model.index(2), Qt::ToolTipRole).toString(), QStringLiteral("Seite 3: 1 Stempel"));
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QCOMPARE(model.data(model.index(2), PageThumbnailModel::StampCountRole).toInt(), 2);

        ws.applyStampToPages(*ws.selectedStampID(), QList<qint64> { 0, 3 });
        QCOMPARE(model.stampCount(0), 1);
        QCOMPARE(model.stampCount(1), 0);
        QCOMPARE(model.stampCount(3), 1);
        QVERIFY(changedRows().contains(0));

        ws.document()->undo(); // the copies
        QCOMPARE(model.stampCount(0), 0);
        QCOMPARE(model.stampCount(3), 0);
        ws.setSelectedStampID(ws.stampsByPage().at(2).constFirst().id());
        ws.document()->deleteSelectedStamp();
        QCOMPARE(model.stampCount(2), 1);
        QCOMPARE(model.data(model.index(1), Qt::ToolTipRole).toString(), QStringLiteral("Seite 2"));
        ws.document()->undo();
        ws.document()->redo();
        QCOMPARE(model.stampCount(2), 1);
        changedRows();

        // Another document: counts start over with it.
        dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), QList<FixturePage>(2), { "b.pdf" }) };
        dialogs.unsavedAnswers = { UnsavedWorkAnswer::Discard };
        ws.document()->openPDF();
        model.setDocument(ws.pdfDocument());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.stampCount(0), 0);
    }

    // Nothing is rendered while held, however much is asked for; once
    // released only the rows asked for, at the box's size.
    void thumbnailsOnlyForRowsOnScreenOnceReleased()
    {
        ScriptedDialogs dialogs;
        Workspace ws(&dialogs);
        PageThumbnailModel model(ws.placements());
        QList<FixturePage> pages(12);
        pages[5].mediaBox = QRectF(0, 0, 842, 595);
        dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), pages, { "zwoelf.pdf" }) };
        ws.document()->openPDF();
        model.setDocument(ws.pdfDocument());
        model.setThumbnailBox(QSizeF(72, 96), 2.0);
        QVERIFY(model.isRenderingHeld());
        model.requestThumbnails(4, 6);
        markwell::test::processPostedEvents();
        QVERIFY(model.renderedRows().isEmpty());
        QCOMPARE(model.renderer().workerProcessId(), 0); // no worker parses the file yet

        // Rows past the first are asked for only once the page walk is done.
        ws.pdfDocument()->waitUntilPrepared();
        model.setRenderingHeld(false);
        QCOMPARE(model.renderedRows(), (QSet<int> { 4, 5, 6 }));
        QTRY_VERIFY(!model.thumbnail(4).isNull() && !model.thumbnail(5).isNull() && !model.thumbnail(6).isNull());
        QCOMPARE(model.thumbnail(4).size(), QSize(144, 186)); // 72 × 93.2 at ratio 2
        QCOMPARE(model.thumbnail(5).size(), QSize(144, 102));
        QCOMPARE(model.thumbnail(4).devicePixelRatio(), 2.0);
        QVERIFY(model.thumbnail(3).isNull());

        // Scrolled on: the new rows only; rows already there are not redone.
        model.requestThumbnails(6, 8);
        QCOMPARE(model.renderedRows(), (QSet<int> { 4, 5, 6, 7, 8 }));
        QTRY_VERIFY(!model.thumbnail(8).isNull());
        QTRY_VERIFY(model.renderer().isIdle());

        // A new document holds again and drops the thumbnails.
        model.setDocument(nullptr);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.isRenderingHeld());
        QVERIFY(model.renderedRows().isEmpty());
    }
};

MARKWELL_TEST_MAIN(TestPageThumbnailModel, QApplication)
#include "tst_pagethumbnailmodel.moc"
