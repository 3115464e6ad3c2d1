// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamps through the window's workspace: placed at their real size,
// free fields asked first, copies showing their own page, the number taken
// only by a save (not by a placement that was undone), the journal line;
// placed pictures that keep showing what the next save writes.
#include "common/ManualScheduler.h"
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/StampPixels.h"
#include "common/TestEnvironment.h"
#include "model/DocumentActions.h"

#include "library/IncomingJournal.h"
#include "library/NumberCounter.h"
#include "library/TextStampImage.h"
#include "model/Workspace.h"
#include "platform/ImageCodec.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <poppler/qt6/poppler-qt6.h>

using namespace markwell;
using markwell::test::ScriptedDialogs;

namespace {

// Share (0 … 1) of pixels whose coverage differs by more than a quarter
// between the placed picture and the stamp drawn with `lines` on a canvas
// of the picture's size: near 0 when the picture shows those lines.
double differsFrom(const QByteArray& png, const TextStampDefinition& definition, const QStringList& lines)
{
    const Result<QImage> decoded = decodeImage(png);
    if (!decoded || decoded->isNull())
        return 1;
    const QImage shown = decoded->convertToFormat(QImage::Format_ARGB32);
    const double scale = textstamp::printPixelsPerPoint;
    QImage expected = renderTextStamp(definition, lines, scale, QSizeF(shown.size()) / scale);
    expected = expected.scaled(shown.size()).convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(expected.pixel(x, y))) > 64 ? 1 : 0;
    return double(differing) / (double(shown.width()) * shown.height());
}

const QTimeZone berlin("Europe/Berlin");

} // namespace

class TestWorkspaceTextStamps : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void placeCopyAndSave()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, WorkspaceSettings { false, 0 });
        TextStampStore& store = workspace.textStamps().store();
        store.setInitials({});
        const StampPreset preset = store
                                       .create(QStringLiteral("Kontiert"),
                                           textstamp::fromLineText(QStringLiteral(
                                               "KONTIERT {Nr}|Konto {Konto} · {Kürzel}|{Seite}/{Seiten}")))
                                       .value();

        const QString pdf = test::writeFixturePdf(m_dir.path(), { {}, {}, {} }, { QStringLiteral("post.pdf") });
        dialogs.answers = { pdf };
        workspace.document()->openPDF();
        QVERIFY(workspace.pdfDocument());

        // Asked first: the free field and, once, the initials.
        QSignalSpy asked(&workspace, &Workspace::textStampFieldsRequested);
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(asked.size(), 1);
        const FieldRequest request = asked.first().first().value<FieldRequest>();
        QCOMPARE(request.free, QStringList { QStringLiteral("Konto") });
        QVERIFY(request.askInitials);
        QCOMPARE(workspace.totalStampCount(), 0);

        workspace.document()->placeTextStamp(
            preset.id(), { { QStringLiteral("Konto"), QStringLiteral("4711") } }, QStringLiteral("MK"));
        QCOMPARE(workspace.totalStampCount(), 1);
        QCOMPARE(store.initials(), QStringLiteral("MK"));
        const StampItem placed = workspace.stampsByPage().at(0).first();
        // Its real size, centred.
        const TextStampSource source = workspace.textStamps().sources().value(placed.id());
        QCOMPARE(placed.rect.size(), textStampSize(source.definition, filledLines(source, 0, 3, std::nullopt)));

        // Placed and taken back: no number is used up.
        workspace.document()->undo();
        QCOMPARE(workspace.totalStampCount(), 0);
        const QString root = workspace.stampLibrary().libraryRoot();
        QVERIFY(!QFile::exists(QDir(root).filePath(NumberCounter::fileName)));

        // Asked again, now without the initials; the last value offered.
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(asked.size(), 2);
        const FieldRequest again = asked.last().first().value<FieldRequest>();
        QVERIFY(!again.askInitials);
        QCOMPARE(again.lastValues.value(QStringLiteral("Konto")), QStringLiteral("4711"));
        workspace.document()->placeTextStamp(preset.id(), again.lastValues);
        const StampItem second = workspace.stampsByPage().at(0).last();
        workspace.applyStampToPages(second.id(), QList<qint64> { 2 });
        const StampItem copy = workspace.stampsByPage().at(2).first();
        QVERIFY(copy.imageData != second.imageData); // "3/3" instead of "1/3"

        dialogs.answers = { m_dir.filePath(QStringLiteral("kontiert.pdf")) };
        workspace.exportPDF();
        const QString year = QString::number(QDate::currentDate().year());
        QCOMPARE(workspace.statusText(),
            QStringLiteral("PDF gespeichert: kontiert.pdf – Eingangsnummer %1-00001").arg(year));
        QFile journal(QDir(root).filePath(journal::fileName));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = journal.readAll().split('\n');
        QCOMPARE(lines.size(), 3);
        const QList<QByteArray> fields = lines[1].trimmed().split(';');
        QCOMPARE(fields[0], (year + QStringLiteral("-00001")).toUtf8());
        QCOMPARE(fields[3], pdf.toUtf8());
        QCOMPARE(fields[5], QByteArray("1, 3"));
        QCOMPARE(fields[6], QByteArray("Kontiert"));
        QCOMPARE(fields[7], QByteArray("MK"));

        // Saved again: the next number.
        dialogs.answers = { m_dir.filePath(QStringLiteral("kontiert-2.pdf")) };
        workspace.exportPDF();
        QVERIFY(workspace.statusText().endsWith(QStringLiteral("%1-00002").arg(year)));
    }

    // A placed numbered stamp shows the number the next save takes: after
    // a save, after another program took one, and after an undo brought
    // back the picture the step had recorded. Redrawing is no step.
    void pictureShowsNextNumber()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, WorkspaceSettings { false, 0 });
        TextStampStore& store = workspace.textStamps().store();
        // A year of its own: the counter file is shared by the test functions.
        const QDateTime now(QDate(2031, 5, 4), QTime(9, 30), berlin);
        store.setClock([now] { return now; });
        const StampPreset preset
            = store.create(QStringLiteral("Eingang"), textstamp::fromLineText(QStringLiteral("EINGANG|Nr. {Nr}")))
                  .value();
        const TextStampDefinition definition = *store.definition(preset.id());
        dialogs.answers = { test::writeFixturePdf(m_dir.path(), { {}, {} }, { QStringLiteral("nummer.pdf") }) };
        workspace.document()->openPDF();
        workspace.document()->addStampToCurrentPage(preset);
        QCOMPARE(workspace.totalStampCount(), 1);
        const auto shows = [&](const QString& number, qint64 page = 0) {
            const QByteArray picture = workspace.stampsByPage().at(page).first().imageData;
            return differsFrom(picture, definition, { QStringLiteral("EINGANG"), QStringLiteral("Nr. ") + number })
                < 0.002;
        };
        QVERIFY(shows(QStringLiteral("2031-00001")));
        QVERIFY(!shows(QStringLiteral("2031-00002")));

        workspace.applyStampToPages(workspace.stampsByPage().at(0).first().id());
        QVERIFY(shows(QStringLiteral("2031-00001"), 1));

        dialogs.answers = { m_dir.filePath(QStringLiteral("eingang-1.pdf")) };
        workspace.exportPDF();
        QVERIFY(workspace.statusText().endsWith(QStringLiteral("Eingangsnummer 2031-00001")));
        QVERIFY(shows(QStringLiteral("2031-00002")));
        // A page not shown follows when it is.
        workspace.setCurrentPageIndex(1);
        QVERIFY(shows(QStringLiteral("2031-00002"), 1));
        workspace.setCurrentPageIndex(0);

        // Another program takes the next one: the counter's folder tells.
        const QString root = workspace.stampLibrary().libraryRoot();
        QVERIFY(NumberCounter(root).take(2031).ok());
        QTRY_VERIFY(shows(QStringLiteral("2031-00003")));
        QVERIFY(!workspace.hasUnsavedChanges());

        // The placing step recorded the first picture; redoing it shows the next number all the same.
        workspace.document()->undo();
        workspace.document()->redo();
        QVERIFY(shows(QStringLiteral("2031-00003")));

        dialogs.answers = { m_dir.filePath(QStringLiteral("eingang-2.pdf")) };
        workspace.exportPDF();
        QVERIFY(workspace.statusText().endsWith(QStringLiteral("Eingangsnummer 2031-00003")));
        QVERIFY(shows(QStringLiteral("2031-00004")));
    }

    // Time fields follow the clock at each new minute, without waiting:
    // the minute, the day at midnight, the number's year at the new year.
    void pictureFollowsTheClock_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QDateTime>("later");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        const QDate day(2026, 6, 17);
        QTest::newRow("minute") << QStringLiteral("{Uhrzeit}") << QDateTime(day, QTime(10, 41, 30), berlin) << 30'020
                                << QDateTime(day, QTime(10, 42, 0, 20), berlin) << QStringLiteral("10:41")
                                << QStringLiteral("10:42");
        const QDate newYearsEve(2026, 12, 31);
        const QDateTime midnight(QDate(2027, 1, 1), QTime(0, 0, 0, 20), berlin);
        QTest::newRow("midnight") << QStringLiteral("{Datum}") << QDateTime(newYearsEve, QTime(23, 59, 45), berlin)
                                  << 15'020 << midnight << QStringLiteral("31.12.2026") << QStringLiteral("01.01.2027");
        QTest::newRow("new year's number")
            << QStringLiteral("{Nr}") << QDateTime(QDate(2032, 12, 31), QTime(23, 59, 0, 500), berlin) << 59'520
            << QDateTime(QDate(2033, 1, 1), QTime(0, 0, 0, 20), berlin) << QStringLiteral("2032-00001")
            << QStringLiteral("2033-00001");
    }

    void pictureFollowsTheClock()
    {
        QFETCH(QString, line);
        QFETCH(QDateTime, start);
        QFETCH(int, delay);
        QFETCH(QDateTime, later);
        QFETCH(QString, before);
        QFETCH(QString, after);

        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, WorkspaceSettings { false, 0 });
        TextStampStore& store = workspace.textStamps().store();
        QDateTime now = start;
        store.setClock([&now] { return now; });
        test::ManualScheduler minutes;
        store.followClock(minutes.scheduler());
        QCOMPARE(minutes.delays, QList<int> { delay });

        const StampPreset preset
            = store.create(QStringLiteral("Uhr"), textstamp::fromLineText(QStringLiteral("STEMPEL|") + line)).value();
        const TextStampDefinition definition = *store.definition(preset.id());
        dialogs.answers = { test::writeFixturePdf(m_dir.path(), { {} }, { QStringLiteral("uhr.pdf") }) };
        workspace.document()->openPDF();
        workspace.document()->addStampToCurrentPage(preset);
        const auto shows = [&](const QString& text) {
            const QByteArray picture = workspace.stampsByPage().at(0).first().imageData;
            return differsFrom(picture, definition, { QStringLiteral("STEMPEL"), text }) < 0.002;
        };
        QVERIFY(shows(before));

        now = later;
        minutes.runPending();
        QVERIFY(shows(after));
        QVERIFY(!shows(before));
        // Asked again for the next minute.
        QCOMPARE(minutes.pendingCount(), 1);
    }

    // A save writes the time of the save, also when no new minute was seen
    // since: the copy, its journal line and the picture on screen agree.
    void saveWritesItsTime()
    {
        ScriptedDialogs dialogs;
        Workspace workspace(&dialogs, WorkspaceSettings { false, 0 });
        TextStampStore& store = workspace.textStamps().store();
        QDateTime now(QDate(2026, 6, 17), QTime(10, 41, 30), berlin);
        store.setClock([&now] { return now; });
        test::ManualScheduler minutes;
        store.followClock(minutes.scheduler());
        const StampPreset preset
            = store.create(QStringLiteral("Eingang"), textstamp::fromLineText(QStringLiteral("EINGANG|{Uhrzeit}")))
                  .value();
        const TextStampDefinition definition = *store.definition(preset.id());
        const QSizeF pageSize(400, 300);
        dialogs.answers = { test::writeFixturePdf(
            m_dir.path(), { { QRectF(QPointF(0, 0), pageSize) } }, { QStringLiteral("zeit.pdf") }) };
        workspace.document()->openPDF();
        workspace.document()->addStampToCurrentPage(preset);
        const StampItem placed = workspace.stampsByPage().at(0).first();

        now = QDateTime(QDate(2026, 6, 17), QTime(10, 43, 10), berlin);
        const QString output = m_dir.filePath(QStringLiteral("zeit-gestempelt.pdf"));
        dialogs.answers = { output };
        workspace.exportPDF();
        QVERIFY(workspace.statusText().startsWith(QStringLiteral("PDF gespeichert")));
        const QByteArray picture = workspace.stampsByPage().at(0).first().imageData;
        QVERIFY(differsFrom(picture, definition, { QStringLiteral("EINGANG"), QStringLiteral("10:43") }) < 0.002);

        QFile journalFile(QDir(workspace.stampLibrary().libraryRoot()).filePath(journal::fileName));
        QVERIFY(journalFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = journalFile.readAll().trimmed().split('\n');
        const QList<QByteArray> fields = lines.last().trimmed().split(';');
        QCOMPARE(fields[2], QByteArray("10:43:10"));

        // The copy as poppler draws it where the stamp was placed, on the
        // time's line: as on screen, not as at placing.
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<Poppler::Document> poppler = Poppler::Document::loadFromData(file.readAll());
        QVERIFY(poppler);
        poppler->setRenderHint(Poppler::Document::Antialiasing);
        const double scale = textstamp::printPixelsPerPoint;
        const QImage page = std::unique_ptr<Poppler::Page>(poppler->page(0))->renderToImage(600, 600);
        const QRectF rect = placed.rect;
        const QImage crop
            = page.copy(QRect(qRound(rect.left() * scale), qRound((pageSize.height() - rect.bottom()) * scale),
                qRound(rect.width() * scale), qRound(rect.height() * scale)));
        const auto timeLine = [&crop](const QImage& image) {
            const QImage sized
                = test::onWhite(image.scaled(crop.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            return sized.copy(0, sized.height() / 2, sized.width(), sized.height() / 2);
        };
        const QImage placedTime
            = renderTextStamp(definition, { QStringLiteral("EINGANG"), QStringLiteral("10:41") }, scale, rect.size());
        const double same = test::differingShare(timeLine(crop), timeLine(*decodeImage(picture)));
        const double older = test::differingShare(timeLine(crop), timeLine(placedTime));
        QVERIFY2(same < 0.002 && older > 0.004, qPrintable(QStringLiteral("%1 %2").arg(same).arg(older)));
    }
};

MARKWELL_TEST_MAIN(TestWorkspaceTextStamps, QGuiApplication)
#include "tst_workspacetextstamps.moc"
