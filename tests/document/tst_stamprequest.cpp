// SPDX-License-Identifier: GPL-3.0-or-later
// Stamps by rule: a dated built-in always shows the day it is used, also
// when the library cannot redraw its files; a stamp always fits the page.
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"

#include "document/StampRequest.h"
#include "library/BuiltinStamps.h"
#include "library/StampLibrary.h"
#include "platform/PageGeometry.h"
#include "platform/PdfDocument.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <unistd.h>

using namespace markwell;
using namespace markwell::test;

namespace {

const QDateTime firstDay(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
const QDateTime laterDay(QDate(2026, 3, 3), QTime(12, 0), Qt::UTC);

QImage receivedStamp(const QDateTime& day)
{
    return makeBuiltinStampImage(QStringLiteral("EINGEGANGEN AM"), builtinDateText(day), builtin::red)
        .convertToFormat(QImage::Format_ARGB32);
}

StampLibrary::Options libraryOptions(const QString& root, const QDateTime& day, std::optional<Error>* problem)
{
    StampLibrary::Options options;
    options.libraryRoot = root;
    options.clock = [day] { return day; };
    options.reportSetupFailure = [problem](const Error& error) {
        if (problem && !*problem)
            *problem = error;
    };
    return options;
}

} // namespace

class TestStampRequest : public QObject {
    Q_OBJECT

private slots:
    void staleLibraryStillGivesTodaysDate_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("full disk") << "full disk";
    }
    // The library was set up on an earlier day and cannot be written now:
    // its entry still carries that day, the stamp used must not.
    void staleLibraryStillGivesTodaysDate()
    {
        QFETCH(QString, fault);
        QTemporaryDir dir;
        const QString root = dir.filePath("library");
        {
            std::optional<Error> problem;
            StampLibrary earlier(libraryOptions(root, firstDay, &problem));
            QVERIFY(!problem);
        }

        std::optional<Error> problem;
        std::unique_ptr<StampLibrary> library;
        if (fault == QLatin1String("read-only")) {
            // Root writes into any folder; as root the library is opened as
            // another user, to whom it is read-only all the same.
            const bool asOtherUser = ::geteuid() == 0;
            const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
            QVERIFY(QFile::setPermissions(dir.path(), readable | QFile::WriteOwner));
            QVERIFY(QFile::setPermissions(root + "/Stamps", readable));
            QVERIFY(QFile::setPermissions(root, readable));
            if (asOtherUser)
                QCOMPARE(::seteuid(65534), 0);
            library = std::make_unique<StampLibrary>(libraryOptions(root, laterDay, &problem));
            if (asOtherUser)
                QCOMPARE(::seteuid(0), 0);
            QFile::setPermissions(root, readable | QFile::WriteOwner);
            QFile::setPermissions(root + "/Stamps", readable | QFile::WriteOwner);
        } else {
            const FileSizeLimit full(512); // smaller than any built-in image
            QVERIFY(full.active());
            library = std::make_unique<StampLibrary>(libraryOptions(root, laterDay, &problem));
        }
        QVERIFY(problem); // told, not printed on standard output
        const bool stale = std::any_of(library->presets().cbegin(), library->presets().cend(),
            [](const StampPreset& preset) { return preset.displayName().endsWith(builtinDateText(firstDay)); });
        // A full disk leaves the earlier day's entry in the list; a folder
        // the user may not write may list nothing at all (Qt cannot then
        // tell that the stamp folder exists), or the earlier day's entry.
        if (fault == QLatin1String("full disk"))
            QVERIFY(stale);

        const Result<LibraryStamp> stamp = findLibraryStamp(*library, QStringLiteral("Eingegangen am"), laterDay);
        QVERIFY(stamp);
        QCOMPARE(stamp.value().displayName, QStringLiteral("Eingegangen am: 03.03.2026"));
        QCOMPARE(stamp.value().presetID.has_value(), stale); // the library's entry where it has one
        const QImage drawn = stamp.value().image.convertToFormat(QImage::Format_ARGB32);
        QVERIFY(drawn == receivedStamp(laterDay));
        QVERIFY(drawn != receivedStamp(firstDay));
    }

    // A library folder that cannot even be made still offers the built-ins,
    // and a name it lacks lists them.
    void builtinsWithoutALibrary()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        std::optional<Error> problem;
        const StampLibrary library(libraryOptions(dir.filePath("file/library"), laterDay, &problem));
        QVERIFY(problem);
        QVERIFY(library.presets().isEmpty());

        const Result<LibraryStamp> done = findLibraryStamp(library, QStringLiteral("erledigt am"), laterDay);
        QVERIFY(done);
        QCOMPARE(done.value().displayName, QStringLiteral("Erledigt am: 03.03.2026"));
        QVERIFY(!done.value().image.isNull());

        const Result<LibraryStamp> missing = findLibraryStamp(library, QStringLiteral("Gibt es nicht"), laterDay);
        QVERIFY(!missing);
        QVERIFY2(missing.error().description().contains(QStringLiteral("Vorhanden: Eingegangen am: 03.03.2026, "
                                                                       "Erledigt, Erledigt am: 03.03.2026, "
                                                                       "Archiviert, Geprüft.")),
            qPrintable(missing.error().description()));
        QVERIFY(!findLibraryStamp(library, std::nullopt, laterDay)); // no active entry
    }

    void stampFitsThePage_data()
    {
        QTest::addColumn<std::optional<double>>("width");
        QTest::addColumn<double>("margin");
        QTest::addColumn<StampPosition>("position");
        QTest::addColumn<double>("expectedWidth"); // 0: refused
        // Letter, 612 × 792; the stamp is 2:1.
        QTest::newRow("as asked") << std::optional<double>(100) << 24.0 << StampPosition::TopRight << 100.0;
        QTest::newRow("wider than the page") << std::optional<double>(1e9) << 24.0 << StampPosition::TopRight << 588.0;
        QTest::newRow("centred ignores the margin")
            << std::optional<double>(1e9) << 24.0 << StampPosition::Center << 612.0;
        QTest::newRow("default width") << std::optional<double>() << 500.0 << StampPosition::BottomLeft << 112.0;
        QTest::newRow("margin leaves no room") << std::optional<double>(100) << 611.5 << StampPosition::TopLeft << 0.0;
    }
    void stampFitsThePage()
    {
        QFETCH(std::optional<double>, width);
        QFETCH(double, margin);
        QFETCH(StampPosition, position);
        QFETCH(double, expectedWidth);
        QTemporaryDir dir;
        const auto document = openPdf(writeFixturePdf(dir.path(), { FixturePage {}, FixturePage {} }));
        QVERIFY(document);
        StampRequest stamp;
        stamp.png = makePng(20, 10);
        stamp.aspectRatio = 2;
        stamp.width = width;
        stamp.margin = margin;
        stamp.position = position;
        const Result<StampPageMap> placed = placeStamps(*document, { stamp });
        if (expectedWidth == 0) {
            QVERIFY(!placed);
            QCOMPARE(placed.error().description(),
                QStringLiteral("Seite 1 hat bei 611,5 Punkt Rand keinen Platz für den Stempel."));
            return;
        }
        QVERIFY(placed);
        QCOMPARE(stampCount(placed.value()), 2);
        const QRectF page(0, 0, 612, 792);
        for (const auto& [index, stamps] : placed.value()) {
            const QRectF rect = stamps.first().rect;
            QCOMPARE(rect.width(), expectedWidth);
            QCOMPARE(rect.height(), expectedWidth / 2);
            QVERIFY(page.contains(rect));
        }
    }

    void documentWithoutPages()
    {
        QTemporaryDir dir;
        const auto document = openPdf(writeFixturePdf(dir.path(), {}));
        QVERIFY(document);
        QCOMPARE(document->pageCount(), 0);
        StampRequest stamp;
        stamp.png = makePng(20, 10);
        const Result<StampPageMap> placed = placeStamps(*document, { stamp });
        QVERIFY(!placed);
        QCOMPARE(placed.error().description(), QStringLiteral("Das Dokument hat keine Seiten."));
    }
};

MARKWELL_TEST_MAIN(TestStampRequest, QGuiApplication)
#include "tst_stamprequest.moc"
