// SPDX-License-Identifier: GPL-3.0-or-later
// Page lists as typed in the "apply to pages" dialog and on the command line.
#include "common/TestEnvironment.h"
#include "document/PageList.h"

#include <QCoreApplication>
#include <QTest>

using namespace markwell;

// Drives parsePageList, checkPageListSyntax and parsePageNumber through data rows. Error
// descriptions are compared word for word, so any change to the German messages must change these
// rows too.
class TestPageList : public QObject {
    Q_OBJECT
private slots:
    void valid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("pageCount");
        QTest::addColumn<QList<qint64>>("pages"); // zero-based
        // Pages are typed one-based and returned zero-based, so 7 gives index 6.
        QTest::newRow("one page") << "7" << 10LL << QList<qint64> { 6 };
        // An open end runs to the last page: 10- in a 12-page document gives indices 9, 10 and 11.
        QTest::newRow("mixed, as in the dialog") << "1-3, 7, 10-" << 12LL << QList<qint64> { 0, 1, 2, 6, 9, 10, 11 };
        QTest::newRow("from the start") << "-3" << 5LL << QList<qint64> { 0, 1, 2 };
        // A bare dash is open at both ends, so it selects every page.
        QTest::newRow("dash alone is all") << "-" << 3LL << QList<qint64> { 0, 1, 2 };
        QTest::newRow("open end on the last page") << "4-" << 4LL << QList<qint64> { 3 };
        // The result is sorted and duplicates are dropped, so 5, 2-4, 3, 1 yields each page once,
        // in order.
        QTest::newRow("overlaps and order") << "5, 2-4, 3, 1" << 5LL << QList<qint64> { 0, 1, 2, 3, 4 };
        // Semicolons separate items like commas, and spaces around numbers and dashes are ignored.
        QTest::newRow("spaces and semicolons") << "  1 -2 ;3  " << 3LL << QList<qint64> { 0, 1, 2 };
        QTest::newRow("single-page range") << "2-2" << 2LL << QList<qint64> { 1 };
        QTest::newRow("leading zeros") << "007" << 7LL << QList<qint64> { 6 };
    }
    void valid()
    {
        QFETCH(QString, text);
        QFETCH(qint64, pageCount);
        QFETCH(QList<qint64>, pages);
        const auto parsed = parsePageList(text, pageCount);
        // The error is read only when parsing failed; on success the message is an empty string.
        QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error().description()));
        QCOMPARE(parsed.value(), pages);
    }

    void invalid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("pageCount");
        QTest::addColumn<QString>("message");
        // Blank input gets a prompt with an example rather than a syntax message.
        QTest::newRow("empty") << "  " << 5LL << "Bitte Seiten angeben, z. B. 1-3, 7, 10-.";
        QTest::newRow("empty item") << "1,,2" << 5LL << "Leerer Eintrag in der Seitenliste.";
        QTest::newRow("trailing comma") << "1," << 5LL << "Leerer Eintrag in der Seitenliste.";
        // An unrecognised item is quoted exactly as typed, including a leading plus sign or a
        // decimal point.
        QTest::newRow("word") << "alle" << 5LL << "„alle“ ist keine Seite und kein Seitenbereich.";
        QTest::newRow("two numbers") << "1 2" << 5LL << "„1 2“ ist keine Seite und kein Seitenbereich.";
        QTest::newRow("double dash") << "1--2" << 5LL << "„1--2“ ist keine Seite und kein Seitenbereich.";
        QTest::newRow("negative") << "+3" << 5LL << "„+3“ ist keine Seite und kein Seitenbereich.";
        QTest::newRow("decimal") << "2.5" << 5LL << "„2.5“ ist keine Seite und kein Seitenbereich.";
        // Page zero gets its own message, separate from the check against the document's length.
        QTest::newRow("page zero") << "0-2" << 5LL << "Seitenzahlen beginnen bei 1: „0-2“.";
        QTest::newRow("backwards") << "4-2" << 5LL << "Der Bereich „4-2“ läuft rückwärts.";
        // The message names the first page past the end, here 9 in a five-page document.
        QTest::newRow("beyond the end") << "3-9" << 5LL << "Seite 9 gibt es nicht; das Dokument hat 5 Seiten.";
        QTest::newRow("open range beyond") << "7-" << 5LL << "Seite 7 gibt es nicht; das Dokument hat 5 Seiten.";
        // A one-page document switches the message to the singular.
        QTest::newRow("one-page document") << "2" << 1LL << "Seite 2 gibt es nicht; das Dokument hat eine Seite.";
        // A number too long to hold is reported as a missing page, not as bad syntax.
        QTest::newRow("too long for a number")
            << "99999999999999999999" << 5LL << "Seite 99999999999999999999 gibt es nicht; das Dokument hat 5 Seiten.";
    }
    void invalid()
    {
        QFETCH(QString, text);
        QFETCH(qint64, pageCount);
        QFETCH(QString, message);
        const auto parsed = parsePageList(text, pageCount);
        QVERIFY(!parsed.ok());
        QCOMPARE(parsed.error().description(), message);
    }

    // Before the document is known (command line): open ends stay open and
    // only the form is checked.
    void syntaxOnly()
    {
        // With no page count, an open end such as 10- is accepted as it stands, and any large page
        // number passes.
        QVERIFY(checkPageListSyntax(QStringLiteral("1-3, 7, 10-")).ok());
        QVERIFY(checkPageListSyntax(QStringLiteral("99999")).ok());
        // Order and page zero are still checked, with the same messages parsePageList gives.
        QCOMPARE(checkPageListSyntax(QStringLiteral("4-2")).error().description(),
            QStringLiteral("Der Bereich „4-2“ läuft rückwärts."));
        QCOMPARE(checkPageListSyntax(QStringLiteral("0")).error().description(),
            QStringLiteral("Seitenzahlen beginnen bei 1: „0“."));
        // The Result is tested through its boolean conversion here; letters in a range make it
        // false.
        QVERIFY(!checkPageListSyntax(QStringLiteral("a-b")));
    }

    // The page field: one whole number from 1 to the last page.
    void pageNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("pageCount");
        QTest::addColumn<qint64>("index"); // -1: refused
        QTest::addColumn<QString>("message");
        // Only a single number is accepted. Every refusal ends with the range of pages that can be
        // chosen.
        QTest::newRow("first") << "1" << qint64(12) << qint64(0) << QString();
        QTest::newRow("last, spaces around") << " 12 " << qint64(12) << qint64(11) << QString();
        QTest::newRow("leading zero") << "007" << qint64(12) << qint64(6) << QString();
        QTest::newRow("beyond the last") << "13" << qint64(12) << qint64(-1)
                                         << "Seite 13 gibt es nicht. Seiten 1 bis 12 wählbar.";
        QTest::newRow("zero") << "0" << qint64(12) << qint64(-1) << "Seite 0 gibt es nicht. Seiten 1 bis 12 wählbar.";
        // With one page, the hint names that single page.
        QTest::newRow("one-page document")
            << "2" << qint64(1) << qint64(-1) << "Seite 2 gibt es nicht. Das Dokument hat nur Seite 1.";
        QTest::newRow("negative") << "-3" << qint64(12) << qint64(-1)
                                  << "„-3“ ist keine Seitenzahl. Seiten 1 bis 12 wählbar.";
        // A range is refused here, although parsePageList accepts the same text.
        QTest::newRow("a list") << "1-3" << qint64(12) << qint64(-1)
                                << "„1-3“ ist keine Seitenzahl. Seiten 1 bis 12 wählbar.";
        QTest::newRow("empty") << "  " << qint64(12) << qint64(-1)
                               << "Bitte eine Seitenzahl angeben. Seiten 1 bis 12 wählbar.";
        // Unlike parsePageList, an overlong number is reported as not a page number rather than as
        // a missing page.
        QTest::newRow("huge") << "99999999999999999999" << qint64(12) << qint64(-1)
                              << "„99999999999999999999“ ist keine Seitenzahl. Seiten 1 bis 12 wählbar.";
    }

    void pageNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, pageCount);
        QFETCH(qint64, index);
        QFETCH(QString, message);
        const Result<qint64> parsed = parsePageNumber(text, pageCount);
        // An index of -1 marks rows expected to fail; otherwise the zero-based index is compared.
        if (index >= 0) {
            QVERIFY(parsed.ok());
            QCOMPARE(parsed.value(), index);
        } else {
            QVERIFY(!parsed.ok());
            QCOMPARE(parsed.error().description(), message);
        }
    }
};

// QCoreApplication is enough because nothing here paints.
MARKWELL_TEST_MAIN(TestPageList, QCoreApplication)
#include "tst_pagelist.moc"
