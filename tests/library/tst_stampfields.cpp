// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TestEnvironment.h"

#include "library/StampFields.h"

#include <QTest>
#include <QTimeZone>

using namespace markwell;

// Registers FieldValues so that it can be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(markwell::FieldValues)

class TestStampFields : public QObject {
    Q_OBJECT

    static FieldValues values(const QDateTime& now)
    {
        // Fills only the time, initials and file name; number, pages and free fields keep their
        // defaults, so that some rows can test their absence.
        FieldValues v;
        v.now = now;
        v.initials = QStringLiteral("MK");
        v.fileName = QStringLiteral("Rechnung März.pdf");
        return v;
    }

private slots:
    void expansion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<FieldValues>("values");
        QTest::addColumn<QString>("expected");

        // The boundary rows show that the local date is used. Example: 00:00:02 Berlin time on 1
        // January is still 31 December in UTC, yet 01.01.2026 is expected.
        const QTimeZone berlin("Europe/Berlin");
        const QDateTime newYearsEve(QDate(2025, 12, 31), QTime(23, 59, 58), berlin);
        const QDateTime newYear(QDate(2026, 1, 1), QTime(0, 0, 2), berlin);
        const QDateTime spring(QDate(2026, 3, 5), QTime(7, 4, 9), berlin);

        // Without a format, the date is written as two-digit day, two-digit month and four-digit
        // year.
        QTest::newRow("date default") << "Eingang {Datum}" << values(spring) << "Eingang 05.03.2026";
        // T, M and JJ give day and month without padding and a two-digit year: 5.3.26.
        QTest::newRow("date short") << "{Datum:T.M.JJ}" << values(spring) << "5.3.26";
        QTest::newRow("date iso-like") << "{Datum:JJJJ-MM-TT}" << values(spring) << "2026-03-05";
        QTest::newRow("date, last second of the year") << "{Datum}" << values(newYearsEve) << "31.12.2025";
        QTest::newRow("date, first seconds of the year") << "{Datum}" << values(newYear) << "01.01.2026";
        // Without a format, the time shows hours and minutes only, both padded.
        QTest::newRow("time default") << "{Uhrzeit} Uhr" << values(spring) << "07:04 Uhr";
        QTest::newRow("time with seconds") << "{Uhrzeit:HH:MM:SS}" << values(spring) << "07:04:09";
        QTest::newRow("initials") << "gez. {Kürzel}" << values(spring) << "gez. MK";
        QTest::newRow("file") << "{Datei}" << values(spring) << "Rechnung März.pdf";

        FieldValues numbered = values(spring);
        numbered.number = RunningNumber { 2026, 17 };
        // The default number format is the year, a dash and a sequence padded to five digits: 17 →
        // 00017.
        QTest::newRow("number default") << "Nr. {Nr}" << numbered << "Nr. 2026-00017";
        // JJ gives the two-digit year and each # one padded digit: 26/017.
        QTest::newRow("number format") << "{Nr:JJ/###}" << numbered << "26/017";
        QTest::newRow("number padding only") << "{Nr:######}" << numbered << "000017";
        numbered.number = RunningNumber { 2026, 1234567 };
        // A sequence longer than its padding is written in full, not cut.
        QTest::newRow("number longer than padding") << "{Nr:JJJJ-#####}" << numbered << "2026-1234567";
        FieldValues restarted = values(newYear);
        restarted.number = RunningNumber { 2026, 1 };
        QTest::newRow("number, first of a new year") << "{Nr}" << restarted << "2026-00001";
        // The number keeps the year it was taken in, even read a second later.
        FieldValues late = values(newYear);
        late.number = RunningNumber { 2025, 3120 };
        QTest::newRow("number keeps its year") << "{Nr}" << late << "2025-03120";
        // With no number set, the year comes from now and each digit place shows #.
        QTest::newRow("number not taken yet") << "{Nr}" << values(spring) << "2026-#####";

        FieldValues paged = values(spring);
        paged.page = 3;
        paged.pageCount = 12;
        QTest::newRow("pages") << "Seite {Seite} von {Seiten}" << paged << "Seite 3 von 12";
        // An unset page or page count is shown as "?".
        QTest::newRow("pages unknown") << "{Seite}/{Seiten}" << values(spring) << "?/?";

        FieldValues filled = values(spring);
        filled.free.insert(QStringLiteral("Konto"), QStringLiteral("4711"));
        filled.free.insert(QStringLiteral("Betrag"), QStringLiteral("1.299,00 €"));
        QTest::newRow("free fields") << "Konto {Konto} – {Betrag}" << filled << "Konto 4711 – 1.299,00 €";
        // An unknown free field expands to nothing and leaves the surrounding text in place.
        QTest::newRow("missing free field") << "Kst. {Kostenstelle}!" << filled << "Kst. !";
        // Doubled braces stand for a literal brace, and the field between them is not expanded.
        QTest::newRow("escaped braces") << "{{Datum}} {Datum}" << values(spring) << "{Datum} 05.03.2026";
        QTest::newRow("unclosed brace") << "a {Datum" << values(spring) << "a {Datum";
        // An unclosed brace and empty braces are both left as written.
        QTest::newRow("empty braces") << "{} {Kürzel}" << values(spring) << "{} MK";
        QTest::newRow("umlauts, ß, euro") << "GEPRÜFT ß € {Kürzel}" << values(spring) << "GEPRÜFT ß € MK";
    }

    void expansion()
    {
        QFETCH(QString, text);
        QFETCH(FieldValues, values);
        QFETCH(QString, expected);
        QCOMPARE(expandFields(text, values), expected);
    }

    // What the designer lists and what a placement must ask for.
    void use()
    {
        // Usage is collected across all three texts together.
        const FieldUse use = fieldUse({ QStringLiteral("EINGEGANGEN {Datum}"), QStringLiteral("Konto {Konto} {Nr}"),
            QStringLiteral("{Kostenstelle} {Konto} {{Betrag}} {Seite}") });
        QVERIFY(use.number);
        QVERIFY(use.dateOrTime);
        // No text uses {Kürzel}, so no initials are asked for.
        QVERIFY(!use.initials);
        QVERIFY(use.pages);
        // Konto is listed once although two texts use it; the escaped {{Betrag}} does not count as
        // a field.
        QCOMPARE(use.free, QStringList({ QStringLiteral("Konto"), QStringLiteral("Kostenstelle") }));

        const FieldUse plain = fieldUse({ QStringLiteral("ERLEDIGT") });
        QVERIFY(!plain.number && !plain.dateOrTime && !plain.pages && plain.free.isEmpty());

        // Name and format are separated at the first colon; a field without a format gets an empty
        // one.
        QCOMPARE(fieldsIn(QStringLiteral("{Nr:JJ-##} {Datum}")),
            QList<FieldReference>(
                { { QStringLiteral("Nr"), QStringLiteral("JJ-##") }, { QStringLiteral("Datum"), {} } }));
    }
};

MARKWELL_TEST_MAIN(TestStampFields, QCoreApplication)
#include "tst_stampfields.moc"
