// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the stamp preset record and the byte layout of "stamp-library.json".
#include "library/StampPreset.h"

#include "common/TestEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace markwell;

namespace {

// Fixed ids let the expected bytes below spell each id out in full; idC's text also serves as the
// third preset's file name, so both fields can be checked against one known string.
const QUuid idA = QUuid::fromString(QStringLiteral("0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B"));
const QUuid idB = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QUuid idC = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));

// Every expected instant in these tests goes through this helper, so comparisons are made in UTC;
// the text must carry its zone in the form Qt::ISODateWithMs reads, with milliseconds allowed.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

} // namespace

class TestStampPreset : public QObject {
    Q_OBJECT

private slots:
    // The two-argument constructor fills in everything else: a fresh id, the current UTC time as
    // creation time, no last use and no built-in key.
    void creationDefaults()
    {
        // Read before construction so the creation time can be bracketed between this reading and
        // a second one taken after.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const StampPreset a(QStringLiteral("A"), QStringLiteral("a.png"));
        const StampPreset b(QStringLiteral("A"), QStringLiteral("a.png"));
        QVERIFY(!a.id().isNull());
        // Same name and same file still give different ids, so the id is made anew for each object
        // and not derived from its arguments.
        QVERIFY(a.id() != b.id());
        QVERIFY(a.createdAt() >= before && a.createdAt() <= QDateTime::currentDateTimeUtc());
        QVERIFY(!a.lastUsedAt());
        QVERIFY(!a.builtinKey());
    }

    // Each field the test changes takes part in equality: display name (case included), last use,
    // built-in key and id. The same instant expressed with another UTC offset still compares
    // equal.
    void equalityComparesEveryField()
    {
        // The four-argument form sets name, file name, id and creation time; last use and built-in
        // key stay absent.
        const StampPreset base(QStringLiteral("Logo"), QStringLiteral("x.png"), idA, utc("2024-03-05T14:07:09Z"));
        StampPreset other = base;
        QCOMPARE(other, base);
        // The same instant in another zone is the same time.
        other.setCreatedAt(utc("2024-03-05T14:07:09Z").toOffsetFromUtc(3600));
        QCOMPARE(other, base);

        other = base;
        // Only the case of one letter differs, and that is enough to make the records unequal.
        other.setDisplayName(QStringLiteral("logo"));
        QVERIFY(!(other == base));
        other = base;
        // A set last-used time differs from none, even when it equals the creation time.
        other.setLastUsedAt(base.createdAt());
        QVERIFY(!(other == base));
        other = base;
        other.setBuiltinKey(QString()); // present but empty is not absent
        QVERIFY(!(other == base));
        // A record that differs from base only in its id.
        QVERIFY(!(StampPreset(QStringLiteral("Logo"), QStringLiteral("x.png"), idB, base.createdAt()) == base));
    }

    void fileLayoutIsByteExact()
    {
        // The three records cover a fractional creation time with no last use, a last use just
        // short of a whole second, and a name holding a quote, a backslash, a newline, a control
        // character and a slash with no built-in key.
        const QList<StampPreset> presets {
            StampPreset(QStringLiteral("Geprüft"), QStringLiteral("builtin-geprueft.png"), idA,
                utc("2024-03-05T14:07:09.750Z"), std::nullopt, QStringLiteral("geprueft")),
            StampPreset(QStringLiteral("Erledigt"), QStringLiteral("builtin-erledigt.png"), idB,
                utc("2024-03-05T14:07:09Z"), utc("2024-03-06T08:00:01.999Z"), QStringLiteral("erledigt")),
            StampPreset(QStringLiteral("Lo\"go\\ \n\x01/"), QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE.png"),
                idC, utc("2023-12-31T23:59:59Z"), utc("2024-01-01T00:00:00Z")),
        };
        // Fractions are dropped, not rounded: 14:07:09.750 is written as 14:07:09Z and
        // 08:00:01.999 as 08:00:01Z. The third record has no builtinKey member at all because its
        // key is absent.
        const QByteArray expected = "[\n"
                                    "  {\n"
                                    "    \"builtinKey\" : \"geprueft\",\n"
                                    "    \"createdAt\" : \"2024-03-05T14:07:09Z\",\n"
                                    "    \"displayName\" : \"Gepr\xc3\xbc"
                                    "ft\",\n"
                                    "    \"fileName\" : \"builtin-geprueft.png\",\n"
                                    "    \"id\" : \"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B\"\n"
                                    "  },\n"
                                    "  {\n"
                                    "    \"builtinKey\" : \"erledigt\",\n"
                                    "    \"createdAt\" : \"2024-03-05T14:07:09Z\",\n"
                                    "    \"displayName\" : \"Erledigt\",\n"
                                    "    \"fileName\" : \"builtin-erledigt.png\",\n"
                                    "    \"id\" : \"11111111-2222-4333-8444-555555555555\",\n"
                                    "    \"lastUsedAt\" : \"2024-03-06T08:00:01Z\"\n"
                                    "  },\n"
                                    "  {\n"
                                    "    \"createdAt\" : \"2023-12-31T23:59:59Z\",\n"
                                    "    \"displayName\" : \"Lo\\\"go\\\\ \\n\\u0001/\",\n"
                                    "    \"fileName\" : \"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE.png\",\n"
                                    "    \"id\" : \"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE\",\n"
                                    "    \"lastUsedAt\" : \"2024-01-01T00:00:00Z\"\n"
                                    "  }\n"
                                    "]";
        QCOMPARE(encodeStampPresets(presets), expected);

        // Reading it back gives the same records, cut to whole seconds.
        const Result<QList<StampPreset>> decoded = decodeStampPresets(expected);
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.value().size(), 3);
        // Only the third record compares whole with its source, because its times already lie on
        // whole seconds while the first two lost their fractions in writing.
        QCOMPARE(decoded.value()[2], presets[2]);
        QCOMPARE(decoded.value()[0].createdAt(), utc("2024-03-05T14:07:09Z"));
        // Created within the same second, equal after the reread.
        QCOMPARE(decoded.value()[0].createdAt(), decoded.value()[1].createdAt());
        // 08:00:01.999 comes back as 08:00:01, the truncated value the file holds.
        QCOMPARE(*decoded.value()[1].lastUsedAt(), utc("2024-03-06T08:00:01Z"));
    }

    // An empty list is written as a bracket, a blank line and a bracket; the reader accepts that
    // form, the compact one and one with spaces around and inside.
    void emptyList()
    {
        QCOMPARE(encodeStampPresets({}), QByteArray("[\n\n]"));
        for (const QByteArray& bytes : { QByteArray("[\n\n]"), QByteArray("[]"), QByteArray(" [ ] ") }) {
            const Result<QList<StampPreset>> decoded = decodeStampPresets(bytes);
            QVERIFY(decoded.ok());
            QVERIFY(decoded.value().isEmpty());
        }
    }

    void reader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries"); // -1: the whole file is rejected

        const QByteArray ok
            = R"({"id":"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B","displayName":"A","fileName":"a.png","createdAt":"2024-03-05T14:07:09Z"})";
        // Builds a one-element array that already has displayName and fileName, so each row adds
        // only the id and time members it is about.
        const auto with = [](const char* members) {
            return QByteArray(R"([{"displayName":"A","fileName":"a.png",)") + members + "}]";
        };
        const QByteArray id = R"("id":"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B")";
        const QByteArray created = R"("createdAt":"2024-03-05T14:07:09Z")";

        QTest::newRow("valid") << "[" + ok + "]" << 1;
        QTest::newRow("not JSON") << QByteArray("[{") << -1;
        QTest::newRow("empty bytes") << QByteArray() << -1;
        // A valid object on its own is rejected because the top level must be an array.
        QTest::newRow("object at top") << ok << -1;
        // One element of the wrong type rejects the whole file, not just that element.
        QTest::newRow("array element not an object") << "[" + ok + ", 3]" << -1;
        // Two good records before the bad one do not save the file: the reader returns all records
        // or an error.
        QTest::newRow("third object lacks fileName") << "[" + ok + "," + ok
                + R"(,{"id":"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B","displayName":"A","createdAt":"2024-03-05T14:07:09Z"}])"
                                                     << -1;
        QTest::newRow("missing id") << with(created) << -1;
        QTest::newRow("missing createdAt") << with(id) << -1;
        QTest::newRow("missing displayName")
            << R"([{"id":"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B","fileName":"a","createdAt":"2024-03-05T14:07:09Z"}])"_qba
            << -1;
        QTest::newRow("displayName a number")
            << R"([{"id":"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B","displayName":3,"fileName":"a","createdAt":"2024-03-05T14:07:09Z"}])"_qba
            << -1;
        // The id is read without regard to case, but braces, a number or one digit too few make it
        // invalid.
        QTest::newRow("lower-case id") << with(
            R"("id":"0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b","createdAt":"2024-03-05T14:07:09Z")")
                                       << 1;
        QTest::newRow("id with braces") << with(
            R"("id":"{0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B}","createdAt":"2024-03-05T14:07:09Z")")
                                        << -1;
        QTest::newRow("id a number") << with(R"("id":12,"createdAt":"2024-03-05T14:07:09Z")") << -1;
        QTest::newRow("id too short") << with(
            R"("id":"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5","createdAt":"2024-03-05T14:07:09Z")")
                                      << -1;
        // createdAt must be a string with date, time and zone; a fraction of any length and a
        // numeric offset are accepted, while an impossible calendar day is rejected.
        QTest::newRow("createdAt date only") << with(id + R"(,"createdAt":"2024-03-05")") << -1;
        QTest::newRow("createdAt without zone") << with(id + R"(,"createdAt":"2024-03-05T14:07:09")") << -1;
        QTest::newRow("createdAt impossible day") << with(id + R"(,"createdAt":"2024-02-30T14:07:09Z")") << -1;
        QTest::newRow("createdAt a number") << with(id + R"(,"createdAt":1709647629)") << -1;
        QTest::newRow("createdAt with fraction") << with(id + R"(,"createdAt":"2024-03-05T14:07:09.123456Z")") << 1;
        QTest::newRow("createdAt with offset") << with(id + R"(,"createdAt":"2024-03-05T16:07:09+02:00")") << 1;
        // lastUsedAt and builtinKey may be null, read as absent, but a value of the wrong type
        // fails the whole file.
        QTest::newRow("lastUsedAt null") << with(id + "," + created + R"(,"lastUsedAt":null)") << 1;
        QTest::newRow("lastUsedAt not a date") << with(id + "," + created + R"(,"lastUsedAt":"gestern")") << -1;
        QTest::newRow("lastUsedAt a number") << with(id + "," + created + R"(,"lastUsedAt":5)") << -1;
        QTest::newRow("builtinKey null") << with(id + "," + created + R"(,"builtinKey":null)") << 1;
        QTest::newRow("builtinKey a number") << with(id + "," + created + R"(,"builtinKey":1)") << -1;
        // Unknown members, whatever their type, are skipped without error.
        QTest::newRow("extra member") << with(id + "," + created + R"(,"colour":"red","n":[1])") << 1;
        // \/ is a JSON escape for the slash and is accepted inside a string.
        QTest::newRow("escaped solidus") << with(id + "," + created + R"(,"builtinKey":"a\/b")") << 1;
    }

    // Each rejection must also carry a non-empty description, so a user can be told what went
    // wrong.
    void reader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        const Result<QList<StampPreset>> decoded = decodeStampPresets(bytes);
        if (entries < 0) {
            QVERIFY(!decoded.ok());
            QVERIFY(!decoded.error().description().isEmpty());
        } else {
            QVERIFY(decoded.ok());
            QCOMPARE(decoded.value().size(), entries);
        }
    }

    void dateTimeForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: rejected
        const QDateTime instant = utc("2024-03-05T14:07:09Z");
        // Every accepted row names the same instant: at +02:30, 16:37:09 minus 2:30 is 14:07:09
        // UTC; at -05:00, 09:07:09 plus five hours is 14:07:09.
        QTest::newRow("Z") << "2024-03-05T14:07:09Z" << instant;
        QTest::newRow("lower-case t and z") << "2024-03-05t14:07:09z" << instant;
        QTest::newRow("positive offset") << "2024-03-05T16:37:09+02:30" << instant;
        QTest::newRow("negative offset") << "2024-03-05T09:07:09-05:00" << instant;
        QTest::newRow("fraction") << "2024-03-05T14:07:09.25Z" << instant.addMSecs(250);
        // Digits past milliseconds are cut, not rounded: .123999 gives 123 ms.
        QTest::newRow("long fraction") << "2024-03-05T14:07:09.123999Z" << instant.addMSecs(123);
        // 23:30 at -01:00 is 00:30 UTC on the following day.
        QTest::newRow("day rolls over") << "2024-03-05T23:30:00-01:00" << utc("2024-03-06T00:30:00Z");
        // Offsets that carry year 1 or 9999 out of the four-digit UTC years
        // land on the nearest end of them.
        QTest::newRow("before year 1 in UTC") << "0001-01-01T00:30:00+01:00" << utc("0001-01-01T00:00:00Z");
        // 23:30 at -01:00 on the last day would be 00:30 in year 10000, so it lands on the last
        // millisecond of 9999.
        QTest::newRow("after year 9999 in UTC") << "9999-12-31T23:30:00-01:00" << utc("9999-12-31T23:59:59.999Z");
        QTest::newRow("first instant") << "0001-01-01T00:00:00Z" << utc("0001-01-01T00:00:00Z");
        // An invalid expected value means the text must be rejected: a dot with no digits, an
        // offset without a colon, trailing space, hour 24, second 60, a space for T, a two-digit
        // year or empty text.
        QTest::newRow("dot without digits") << "2024-03-05T14:07:09.Z" << QDateTime();
        QTest::newRow("offset without colon") << "2024-03-05T14:07:09+0200" << QDateTime();
        QTest::newRow("trailing space") << "2024-03-05T14:07:09Z " << QDateTime();
        QTest::newRow("hour 24") << "2024-03-05T24:00:00Z" << QDateTime();
        QTest::newRow("leap second") << "2024-03-05T23:59:60Z" << QDateTime();
        QTest::newRow("space instead of T") << "2024-03-05 14:07:09Z" << QDateTime();
        QTest::newRow("short year") << "24-03-05T14:07:09Z" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }

    // parseDateTimeText gives no value for rejected text; when it does give one, that value must
    // equal the expected instant to the millisecond.
    void dateTimeForms()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseDateTimeText(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(*parsed, expected);
    }

    // Whatever is read or held in memory is written so that the next start
    // reads it again: the metadata file is all or nothing.
    void outOfRangeDatesRoundTrip_data()
    {
        QTest::addColumn<QDateTime>("createdAt");
        QTest::addColumn<QString>("written");
        // Values clamped while reading are written as the clamped times; the last millisecond of
        // 9999 is written as 23:59:59Z because the writer drops the fraction.
        QTest::newRow("year 0 by offset") << *parseDateTimeText("0001-01-01T00:30:00+01:00") << "0001-01-01T00:00:00Z";
        QTest::newRow("year 10000 by offset")
            << *parseDateTimeText("9999-12-31T23:30:00-01:00") << "9999-12-31T23:59:59Z";
        // Times built in memory outside years 1 to 9999 are clamped the same way when written.
        QTest::newRow("negative year in memory")
            << QDateTime(QDate(-40, 6, 1), QTime(12, 0), Qt::UTC) << "0001-01-01T00:00:00Z";
        QTest::newRow("year 20000 in memory")
            << QDateTime(QDate(20000, 6, 1), QTime(12, 0), Qt::UTC) << "9999-12-31T23:59:59Z";
    }

    void outOfRangeDatesRoundTrip()
    {
        QFETCH(QDateTime, createdAt);
        QFETCH(QString, written);
        // Both times get the same value so that each member is checked for clamping.
        const StampPreset preset(QStringLiteral("A"), QStringLiteral("a.png"), idA, createdAt, createdAt);
        const QByteArray first = encodeStampPresets({ preset });
        QVERIFY(first.contains("\"createdAt\" : \"" + written.toLatin1() + "\""));
        QVERIFY(first.contains("\"lastUsedAt\" : \"" + written.toLatin1() + "\""));
        const Result<QList<StampPreset>> read = decodeStampPresets(first);
        QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error().description()));
        // Writing what was read must give the same bytes again, so a file does not change from one
        // start to the next.
        QCOMPARE(encodeStampPresets(read.value()), first);
    }

    // Found by fuzzing: a lone surrogate in a name was written as "?", so
    // the file name changed on every write.
    void loneSurrogatesRoundTrip()
    {
        // Two lone surrogates sit inside names, and a high surrogate alone forms the whole
        // builtinKey; the lower-case id is accepted as well.
        const QByteArray bytes
            = R"([{"id":"0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b","displayName":"A\ud800B",)"
              R"("fileName":"x\udc00.png","createdAt":"2024-03-05T14:07:09Z","builtinKey":"\ud83d"}])";
        const Result<QList<StampPreset>> read = decodeStampPresets(bytes);
        QVERIFY(read.ok());
        const StampPreset& preset = read.value().first();
        // Each lone surrogate is read as U+FFFD, the Unicode replacement character.
        QCOMPARE(preset.displayName(), QStringLiteral("A\uFFFDB"));
        QCOMPARE(preset.fileName(), QStringLiteral("x\uFFFD.png"));
        QCOMPARE(*preset.builtinKey(), QStringLiteral("\uFFFD"));
        // Written, read and written again: both the records and the bytes must stay unchanged.
        const QByteArray written = encodeStampPresets(read.value());
        const Result<QList<StampPreset>> again = decodeStampPresets(written);
        QVERIFY(again.ok());
        QCOMPARE(again.value(), read.value());
        QCOMPARE(encodeStampPresets(again.value()), written);

        // A pair stays a pair; a lone surrogate held in memory is written as
        // U+FFFD too.
        const StampPreset held(
            QStringLiteral("\U0001F600") + QChar(0xd800), QStringLiteral("y.png"), idB, utc("2024-03-05T14:07:09Z"));
        // The emoji is a valid surrogate pair and survives; only the trailing lone high surrogate
        // becomes U+FFFD.
        QCOMPARE(decodeStampPresets(encodeStampPresets({ held })).value().first().displayName(),
            QStringLiteral("\U0001F600\uFFFD"));
    }

    void readerNormalises()
    {
        // 16:07:09.5 at +02:00 is 14:07:09.500 UTC; the half second is kept in memory and dropped
        // only when writing.
        const QByteArray bytes = R"([{"id":"0e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b","displayName":"A","fileName":"a.png",
            "createdAt":"2024-03-05T16:07:09.5+02:00","lastUsedAt":null,"builtinKey":"a\/b","colour":"red"}])";
        const Result<QList<StampPreset>> decoded = decodeStampPresets(bytes);
        QVERIFY(decoded.ok());
        const StampPreset& preset = decoded.value().first();
        QCOMPARE(preset.id(), idA);
        QCOMPARE(preset.createdAt(), utc("2024-03-05T14:07:09.500Z"));
        QVERIFY(!preset.lastUsedAt());
        // The escaped slash is read as a plain slash.
        QCOMPARE(*preset.builtinKey(), QStringLiteral("a/b"));

        // Written back: upper-case id, UTC with Z, whole second, extra member gone.
        const QByteArray written = encodeStampPresets(decoded.value());
        QVERIFY(written.contains("\"id\" : \"0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B\""));
        QVERIFY(written.contains("\"createdAt\" : \"2024-03-05T14:07:09Z\""));
        QVERIFY(!written.contains("colour"));
        // A null lastUsedAt is read as absent and is therefore left out when written.
        QVERIFY(!written.contains("lastUsedAt"));
    }
};

MARKWELL_TEST_MAIN(TestStampPreset, QCoreApplication)
#include "tst_stamppreset.moc"
