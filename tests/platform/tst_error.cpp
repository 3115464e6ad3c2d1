// SPDX-License-Identifier: GPL-3.0-or-later
// The readable texts of the error kinds, which the status line shows after
// its prefix, and where a reason goes.
#include "platform/Error.h"

#include "common/TestEnvironment.h"

#include <QCoreApplication>

using namespace markwell;

class TestError : public QObject {
    Q_OBJECT

private slots:
    void description_data()
    {
        QTest::addColumn<Error>("error");
        QTest::addColumn<QString>("description");
        // The reason is shaped like a system message; kinds that take one append it to their text.
        const QString reason = QStringLiteral("No space left on device");
        // Texts users and stored scripts know; the saving ones are fixed.
        QTest::newRow("consumer") << Error(ErrorKind::couldNotCreateConsumer)
                                  << QStringLiteral("PDF-Datei konnte nicht erstellt werden.");
        QTest::newRow("context") << Error(ErrorKind::couldNotCreateContext)
                                 << QStringLiteral("PDF-Kontext konnte nicht erstellt werden.");
        // With a reason, the sentence ends in ": " followed by the reason.
        QTest::newRow("write, reason") << Error(ErrorKind::couldNotWriteFile, reason)
                                       << QStringLiteral("PDF-Datei konnte nicht geschrieben werden: ") + reason;
        // Without a reason, the same text ends in a full stop instead.
        QTest::newRow("write, no reason")
            << Error(ErrorKind::couldNotWriteFile) << QStringLiteral("PDF-Datei konnte nicht geschrieben werden.");
        // This reason is a whole clause ending in its own full stop, in lower case to follow the
        // colon.
        QTest::newRow("check") << Error(ErrorKind::copyFailedCheck, QStringLiteral("sie hat 2 statt 3 Seiten."))
                               << QStringLiteral("Die Kopie wäre fehlerhaft, die Zieldatei bleibt unverändert: "
                                                 "sie hat 2 statt 3 Seiten.");
        QTest::newRow("placement") << Error(ErrorKind::stampNotPrepared)
                                   << QStringLiteral("Stempel konnte nicht vorbereitet werden.");
        QTest::newRow("not encoded") << Error(ErrorKind::imageNotEncoded)
                                     << QStringLiteral("Das Bild ließ sich nicht als PNG speichern.");
        QTest::newRow("builtin") << Error(ErrorKind::builtinNotDrawn)
                                 << QStringLiteral("Builtin-Stempel konnte nicht erzeugt werden.");
        // The counter and journal texts have no full stop of their own before the reason.
        QTest::newRow("counter") << Error(ErrorKind::counterUnusable, reason)
                                 << QStringLiteral("Keine laufende Nummer vergeben: ") + reason;
        QTest::newRow("journal") << Error(ErrorKind::journalNotWritten, reason)
                                 << QStringLiteral("Eingangsbuch nicht fortgeschrieben: ") + reason;
        // fileSystem shows the reason alone, with no text of its own.
        QTest::newRow("file system") << Error(ErrorKind::fileSystem, reason) << reason;
        // invalidPageList shows its reason alone, unchanged.
        QTest::newRow("page list") << Error(ErrorKind::invalidPageList, QStringLiteral("Leerer Eintrag."))
                                   << QStringLiteral("Leerer Eintrag.");
        // pdfUnreadable puts its reason in parentheses within a sentence.
        QTest::newRow("unreadable pdf") << Error(ErrorKind::pdfUnreadable, QStringLiteral("Permission denied"))
                                        << QStringLiteral("Die Datei lässt sich nicht lesen (Permission denied).");
        // pdfEncrypted takes no reason and has a fixed sentence.
        QTest::newRow("encrypted pdf") << Error(ErrorKind::pdfEncrypted)
                                       << QStringLiteral("Die Datei ist mit einem Kennwort geschützt.");
    }

    void description()
    {
        QFETCH(Error, error);
        QFETCH(QString, description);
        // Only the text is compared, so every row checks exactly what the status line would show.
        QCOMPARE(error.description(), description);
    }

    // Success without a value compares equal to success, and errors by kind and reason.
    void results()
    {
        // A default-built Result<void> counts as success.
        QVERIFY(Result<void>().ok());
        QCOMPARE(Result<void>(), Result<void>());
        // An Error converts to a failed Result, and operator! reports it.
        const Result<void> failed = Error(ErrorKind::couldNotCreateConsumer);
        QVERIFY(!failed);
        QVERIFY(failed != Result<void>());
        // Errors with different kinds are unequal.
        QVERIFY(failed != Result<void>(Error(ErrorKind::couldNotCreateContext)));
        // Errors of the same kind but different reasons are unequal.
        QVERIFY(Error(ErrorKind::fileSystem, QStringLiteral("a")) != Error(ErrorKind::fileSystem, QStringLiteral("b")));
        // A Result<int> built from a value is a success that holds it.
        const Result<int> value = 3;
        QVERIFY(value.ok());
        QCOMPARE(value.value(), 3);
    }
};

MARKWELL_TEST_MAIN(TestError, QCoreApplication)
#include "tst_error.moc"
