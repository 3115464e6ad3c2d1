// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamps through the window's workspace: placed at their real size,
// free fields asked first, copies showing their own page, the number taken
// only by a save (not by a placement that was undone), the journal line.
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"

#include "library/IncomingJournal.h"
#include "library/NumberCounter.h"
#include "library/TextStampImage.h"
#include "model/Workspace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;
using markwell::test::ScriptedDialogs;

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
        workspace.openPDF();
        QVERIFY(workspace.pdfDocument());

        // Asked first: the free field and, once, the initials.
        QSignalSpy asked(&workspace, &Workspace::textStampFieldsRequested);
        workspace.addStampToCurrentPage(preset);
        QCOMPARE(asked.size(), 1);
        const FieldRequest request = asked.first().first().value<FieldRequest>();
        QCOMPARE(request.free, QStringList { QStringLiteral("Konto") });
        QVERIFY(request.askInitials);
        QCOMPARE(workspace.totalStampCount(), 0);

        workspace.placeTextStamp(
            preset.id(), { { QStringLiteral("Konto"), QStringLiteral("4711") } }, QStringLiteral("MK"));
        QCOMPARE(workspace.totalStampCount(), 1);
        QCOMPARE(store.initials(), QStringLiteral("MK"));
        const StampItem placed = workspace.stampsByPage().at(0).first();
        // Its real size, centred.
        const TextStampSource source = workspace.textStamps().sources().value(placed.id());
        QCOMPARE(placed.rect.size(), textStampSize(source.definition, filledLines(source, 0, 3, std::nullopt)));

        // Placed and taken back: no number is used up.
        workspace.undo();
        QCOMPARE(workspace.totalStampCount(), 0);
        const QString root = workspace.stampLibrary().libraryRoot();
        QVERIFY(!QFile::exists(QDir(root).filePath(NumberCounter::fileName)));

        // Asked again, now without the initials; the last value offered.
        workspace.addStampToCurrentPage(preset);
        QCOMPARE(asked.size(), 2);
        const FieldRequest again = asked.last().first().value<FieldRequest>();
        QVERIFY(!again.askInitials);
        QCOMPARE(again.lastValues.value(QStringLiteral("Konto")), QStringLiteral("4711"));
        workspace.placeTextStamp(preset.id(), again.lastValues);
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
};

MARKWELL_TEST_MAIN(TestWorkspaceTextStamps, QGuiApplication)
#include "tst_workspacetextstamps.moc"
