// SPDX-License-Identifier: GPL-3.0-or-later
// One stamp copied onto many pages: where the copies land on pages of other
// sizes and turns (checked in the saved copy), one undo step, no doubles.
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "document/PDFExporter.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "platform/TurnedFrame.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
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
        m_workspace->document()->openPDF();
        QVERIFY(m_workspace->pdfDocument());
        const QImage image = QImage::fromData(test::makePng(200, 100, true, 0x2060c0));
        const auto placed = m_workspace->placeImageOnCurrentPage(image, QUuid::createUuid());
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

        ws.document()->undo();
        QCOMPARE(ws.statusText(), QStringLiteral("Rückgängig: Stempel auf Seiten übernommen."));
        QCOMPARE(ws.stampsByPage(), before);
        ws.document()->redo();
        QCOMPARE(ws.stampsByPage(), applied);

        // A deleted copy's page can receive one again.
        ws.setCurrentPageIndex(3);
        ws.setSelectedStampID(ws.placements().stampsOnPage(3).first().id());
        ws.document()->deleteSelectedStamp();
        ws.applyStampToPages(m_stamp);
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf 1 weitere Seite übernommen."));
    }

    // Copies carry the look: faded, multiplied and turned as seen.
    void chosenPagesOnly()
    {
        openWithCornerStamp();
        Workspace& ws = *m_workspace;
        const StampLook look { 0.4, StampBlend::Multiply, 30 };
        const StampItem* source = ws.placements().findStamp(0, m_stamp);
        QVERIFY(ws.changeStamp(m_stamp, 0, source->rect, look, { StampRectChange::Kind::Rotate, 0 }));
        ws.applyStampToPages(m_stamp, QList<qint64> { 2, 2, 0 });
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf 1 weitere Seite übernommen."));
        QCOMPARE(ws.placements().stampsOnPage(1).size(), 0);
        QCOMPARE(ws.placements().stampsOnPage(2).size(), 1);
        QCOMPARE(ws.placements().stampsOnPage(3).size(), 0);
        QCOMPARE(ws.placements().stampsOnPage(2).first().look, look);
    }

    // In the saved copy every page shows the stamp 20 points from the right
    // and 30 from the top of what a viewer shows, upright: blue right half,
    // clear left half.
    // A copy larger than a small page is scaled down to fit it, in its
    // corner, and the line says on how many pages that happened; in the
    // saved copy nothing of it is cut off.
    void copiesShrinkToFitSmallPages()
    {
        Workspace workspace(&m_dialogs, WorkspaceSettings { false, 0.1 });
        m_dialogs.answers = { test::writeFixturePdf(m_dir.path(),
            { FixturePage {}, FixturePage { QRectF(0, 0, 200, 200) }, FixturePage { QRectF(0, 0, 842, 595) },
                FixturePage { QRectF(0, 0, 400, 150), {}, 90 } },
            { QStringLiteral("klein.pdf") }) };
        workspace.document()->openPDF();
        QVERIFY(workspace.pdfDocument());
        const QImage image = QImage::fromData(test::makePng(200, 100, true, 0x2060c0));
        const auto placed = workspace.placeImageOnCurrentPage(image, QUuid::createUuid());
        QVERIFY(placed.ok());
        const QUuid stamp = placed.value().id();
        // 300 × 150, 20 from the right, 30 from the top of the letter page.
        QVERIFY(workspace.changeStampRect(
            stamp, 0, QRectF(612 - 20 - 300, 792 - 30 - 150, 300, 150), { StampRectChange::Kind::Move, 1 }));

        workspace.applyStampToPages(stamp);
        QCOMPARE(workspace.statusText(),
            QStringLiteral("Stempel auf 3 weitere Seiten übernommen, auf 2 davon verkleinert, damit er auf die Seite "
                           "passt."));
        for (qint64 page = 1; page < 4; ++page) {
            const PageGeometry geometry = workspace.pdfDocument()->page(page)->geometry;
            const QRectF shown = pageRectToDisplay(geometry, workspace.stampsByPage().at(page).first().rect);
            QVERIFY2(QRectF(QPointF(0, 0), displaySize(geometry)).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(shown),
                qPrintable(QStringLiteral("page %1").arg(page + 1)));
            QVERIFY(std::abs(shown.width() / shown.height() - 2.0) < 1e-9);
        }
        workspace.document()->undo();
        QCOMPARE(workspace.totalStampCount(), 1);
        workspace.document()->redo();

        // The 200 × 200 page: the copy is 200 × 100, 30 from the top; its
        // blue right half reaches the page's right edge.
        const QString target = m_dir.filePath("klein-gestempelt.pdf");
        QVERIFY(PDFExporter::save(*workspace.pdfDocument(), workspace.stampsByPage(), target).ok());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(file.readAll()));
        QVERIFY(document);
        const QImage shown = std::unique_ptr<Poppler::Page>(document->page(1))->renderToImage(72, 72);
        QCOMPARE(shown.size(), QSize(200, 200));
        QVERIFY(isBlue(shown.pixelColor(195, 80)));
        QVERIFY(isBlue(shown.pixelColor(105, 35)));
        QVERIFY(!isBlue(shown.pixelColor(95, 80))); // the transparent half
        QVERIFY(!isBlue(shown.pixelColor(150, 25))); // above it
        QVERIFY(!isBlue(shown.pixelColor(150, 135))); // below it
    }

    // A turned stamp's copies keep what is seen on their pages: the turned
    // box stays inside every page, shrinking where it must, and the angle
    // and proportions travel.
    void turnedCopiesStayOnTheirPages()
    {
        Workspace workspace(&m_dialogs, WorkspaceSettings { false, 0.1 });
        m_dialogs.answers = { test::writeFixturePdf(m_dir.path(),
            { FixturePage {}, FixturePage { QRectF(0, 0, 200, 200) }, FixturePage { QRectF(0, 0, 842, 595) },
                FixturePage { QRectF(0, 0, 400, 150), {}, 90 }, FixturePage { QRectF(0, 0, 300, 150) } },
            { QStringLiteral("gedreht.pdf") }) };
        workspace.document()->openPDF();
        QVERIFY(workspace.pdfDocument());
        const auto placed = workspace.placeImageOnCurrentPage(
            QImage::fromData(test::makePng(200, 100, true, 0x2060c0)), QUuid::createUuid());
        QVERIFY(placed.ok());
        const QUuid stamp = placed.value().id();
        // 240 × 60 turned a quarter, its box 20 from the right and 30 from the top.
        QVERIFY(workspace.changeStamp(stamp, 0, QRectF(612 - 20 - 30 - 120, 792 - 30 - 120 - 30, 240, 60),
            { 1, StampBlend::Normal, 90 }, { StampRectChange::Kind::Rotate, 0 }));
        workspace.applyStampToPages(stamp);
        QCOMPARE(workspace.statusText(),
            QStringLiteral("Stempel auf 4 weitere Seiten übernommen, auf 2 davon verkleinert, damit er auf die Seite "
                           "passt."));
        for (qint64 page = 1; page < 5; ++page) {
            const PageGeometry geometry = workspace.pdfDocument()->page(page)->geometry;
            const StampItem& copy = workspace.stampsByPage().at(page).first();
            QCOMPARE(copy.look.rotation, 90.0);
            const QRectF box = turnedBounds(pageRectToDisplay(geometry, copy.rect), 90);
            QVERIFY2(QRectF(QPointF(0, 0), displaySize(geometry)).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(box),
                qPrintable(QStringLiteral("page %1").arg(page + 1)));
            QVERIFY(std::abs(box.height() / box.width() - 4.0) < 1e-9);
            // Against the top edge or 30 below it, against the right edge or 20 from it.
            const QSizeF visible = displaySize(geometry);
            QVERIFY(std::abs(visible.height() - box.bottom() - std::min(30.0, visible.height() - box.height())) < 1e-6);
            QVERIFY(std::abs(visible.width() - box.right() - std::min(20.0, visible.width() - box.width())) < 1e-6);
        }
    }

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
