// SPDX-License-Identifier: GPL-3.0-or-later
// One stamp copied onto many pages: where the copies land on pages of other
// sizes and turns (checked in the saved copy), one undo step, no doubles.
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "document/PDFExporter.h"
#include "model/Workspace.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

namespace {

// Letter; A4 landscape; A4 turned a quarter; a cropped page turned three quarters.
const QList<FixturePage> mixedPages {
    FixturePage {},
    FixturePage { QRectF(0, 0, 842, 595) },
    FixturePage { QRectF(0, 0, 595, 842), {}, 90 },
    FixturePage { QRectF(0, 0, 600, 800), QRectF(40, 60, 500, 700), 270 },
};

bool isBlue(const QColor& c)
{
    return c.blue() > 150 && c.red() < 90;
}

} // namespace

class TestApplyToPages : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<Workspace> m_workspace;
    QUuid m_stamp;

    // A 120 × 60 stamp on the first page, its right half blue and its left
    // half transparent, 20 points from the right and 30 from the top.
    void openWithCornerStamp()
    {
        m_workspace = std::make_unique<Workspace>(&m_dialogs, WorkspaceSettings { false, 0.1 });
        m_dialogs.answers = { test::writeFixturePdf(m_dir.path(), mixedPages, { QStringLiteral("mixed.pdf") }) };
        m_workspace->openPDF();
        QVERIFY(m_workspace->pdfDocument());
        const QImage image = QImage::fromData(test::makePng(200, 100, true, 0x2060c0));
        const auto placed = m_workspace->addStampToCurrentPage(image, QUuid::createUuid());
        QVERIFY(placed.ok());
        m_stamp = placed.value().id();
        QVERIFY(m_workspace->changeStampRect(
            m_stamp, 0, QRectF(612 - 20 - 120, 792 - 30 - 60, 120, 60), { StampRectChange::Kind::Move, 1 }));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void everyPageOnceAndOneUndoStep()
    {
        openWithCornerStamp();
        Workspace& ws = *m_workspace;
        const StampPageMap before = ws.stampsByPage();
        const int steps = ws.undoStack().count();

        ws.applyStampToPages(m_stamp);
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf 3 weitere Seiten übernommen."));
        QCOMPARE(ws.totalStampCount(), 4);
        for (qint64 page = 0; page < 4; ++page)
            QCOMPARE(ws.placements().stampsOnPage(page).size(), 1);
        QCOMPARE(ws.selectedStampID(), std::optional<QUuid>(m_stamp));
        QCOMPARE(ws.undoStack().count(), steps + 1);
        const StampPageMap applied = ws.stampsByPage();

        // Again, also from a copy: every page holds one already.
        ws.applyStampToPages(m_stamp);
        ws.applyStampToPages(ws.placements().stampsOnPage(2).first().id(), QList<qint64> { 0, 1, 3 });
        QCOMPARE(ws.statusText(), QStringLiteral("Alle gewählten Seiten tragen den Stempel schon."));
        QCOMPARE(ws.stampsByPage(), applied);
        QCOMPARE(ws.undoStack().count(), steps + 1);

        ws.undo();
        QCOMPARE(ws.statusText(), QStringLiteral("Rückgängig: Stempel auf Seiten übernommen."));
        QCOMPARE(ws.stampsByPage(), before);
        ws.redo();
        QCOMPARE(ws.stampsByPage(), applied);

        // A deleted copy's page can receive one again.
        ws.setSelectedStampID(ws.placements().stampsOnPage(3).first().id());
        ws.deleteSelectedStamp();
        ws.applyStampToPages(m_stamp);
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf 1 weitere Seite übernommen."));
    }

    void chosenPagesOnly()
    {
        openWithCornerStamp();
        Workspace& ws = *m_workspace;
        ws.applyStampToPages(m_stamp, QList<qint64> { 2, 2, 0 });
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf 1 weitere Seite übernommen."));
        QCOMPARE(ws.placements().stampsOnPage(1).size(), 0);
        QCOMPARE(ws.placements().stampsOnPage(2).size(), 1);
        QCOMPARE(ws.placements().stampsOnPage(3).size(), 0);
    }

    // In the saved copy every page shows the stamp 20 points from the right
    // and 30 from the top of what a viewer shows, upright: blue right half,
    // clear left half.
    void copiesLandWhereTheRuleSaysInTheSavedCopy()
    {
        openWithCornerStamp();
        m_workspace->applyStampToPages(m_stamp);
        const QString target = m_dir.filePath("applied.pdf");
        QVERIFY(PDFExporter::save(*m_workspace->pdfDocument(), m_workspace->stampsByPage(), target).ok());

        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(file.readAll()));
        QVERIFY(document);
        QCOMPARE(document->numPages(), 4);
        for (int page = 0; page < 4; ++page) {
            const QImage shown = std::unique_ptr<Poppler::Page>(document->page(page))->renderToImage(72, 72);
            const int right = shown.width() - 20;
            const int top = 30; // rendering rows count down from the top
            const QString where = QStringLiteral("page %1").arg(page + 1);
            QVERIFY2(isBlue(shown.pixelColor(right - 30, top + 30)), qPrintable(where));
            QVERIFY2(isBlue(shown.pixelColor(right - 5, top + 5)), qPrintable(where));
            QVERIFY2(isBlue(shown.pixelColor(right - 55, top + 55)), qPrintable(where));
            QVERIFY2(!isBlue(shown.pixelColor(right - 90, top + 30)), qPrintable(where));
            QVERIFY2(!isBlue(shown.pixelColor(right + 5, top + 30)), qPrintable(where));
            QVERIFY2(!isBlue(shown.pixelColor(right - 30, top + 65)), qPrintable(where));
        }
    }
};

MARKWELL_TEST_MAIN(TestApplyToPages, QGuiApplication)
#include "tst_applytopages.moc"
