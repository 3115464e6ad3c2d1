// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the stamp library store: loading, operations, preferences,
// built-in set-up and the three guards against outside input.
#include "library/StampLibrary.h"
#include "platform/FileDialogs.h"
#include "platform/ImageCodec.h"

#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace markwell;

namespace {

// Built-in display names in plain name order. This is the order expected whenever their times tie.
// The two dated names carry the day of the clock set in init.
const QString builtinNames[]
    = { "Archiviert", "Eingegangen am: 05.03.2024", "Erledigt", "Erledigt am: 05.03.2024", "Geprüft" };

// Every call opens the same settings file. init clears the selection and recent keys through it,
// because those values outlive a single test.
QSettings preferences()
{
    return QSettings(QStringLiteral("Markwell"), QStringLiteral("Markwell"));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate makes a shorter write fully replace earlier, longer content. Tests rely on this
    // when they corrupt a file.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A PNG whose header announces 8-bit RGBA pixels at the given size, with
// next to no data: a reader decides from the header whether it can hold it.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // A bitwise checksum over a chunk's type and data, which PNG readers check for every chunk.
    // The mask expression is all ones when the low bit is set and zero otherwise, so the constant
    // is folded in only for odd values.
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xffffffffu;
        for (const char byte : bytes) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    // Big-endian 32-bit encoding, the byte order PNG uses for chunk lengths, image sizes and
    // checksums.
    const auto be32 = [](quint32 v) {
        const char bytes[] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
        return QByteArray(bytes, 4);
    };
    // Every chunk is its data length, its type, the data, then the checksum over type plus data.
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        return be32(quint32(data.size())) + type + data + be32(crc(type + data));
    };
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // qCompress puts a four-byte length in front of its zlib stream. mid(4) drops that length, so
    // the IDAT chunk holds only the compressed form of a single zero byte, far less than the
    // announced size would need.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
        + chunk("IDAT", qCompress(QByteArray(1, 0)).mid(4)) + chunk("IEND", {});
}

// A small valid 4×3 PNG filled with one colour. imageFollowsItsFile passes different colours to
// tell two versions of a file apart.
QByteArray tinyPng(QRgb colour = qRgb(10, 20, 30))
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(colour);
    return *encodePng(image);
}

// Returns 0 when stat fails. Tests compare inodes before and after a step: an unchanged inode
// shows the file was not replaced, which they take to mean nothing was written.
ino_t inode(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Everything `action` prints to standard output.
QByteArray captureStdout(const std::function<void()>& action)
{
    // If no sink file can be made, the action is not run and nothing is captured.
    QTemporaryFile sink;
    if (!sink.open())
        return {};
    // Flushing before the switch keeps earlier buffered output out of the capture. The flush after
    // the action, before restoring, pushes the action's own output into the sink.
    std::fflush(stdout);
    // The real standard output is kept in a duplicate descriptor. Descriptor 1 is then pointed at
    // the sink file, and later restored from the duplicate and closed.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(sink.handle(), STDOUT_FILENO);
    action();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // Writing left the file position at the end, so it is rewound before reading.
    sink.seek(0);
    return sink.readAll();
}

// Display names in list order, the form most order checks compare against.
QStringList names(const QList<StampPreset>& presets)
{
    QStringList result;
    for (const StampPreset& preset : presets)
        result.append(preset.displayName());
    return result;
}

} // namespace

class TestStampLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The time that every store made by makeLibrary reads from its clock. Tests move it forward to
    // simulate later runs, later days or later use.
    QDateTime m_now;

    // The root sits inside the per-test temporary folder. The image folder and metadata file below
    // it follow the layout that defaultPlaces checks.
    QString root() const { return m_dir->path() + QStringLiteral("/Markwell"); }
    QString stamps() const { return root() + QStringLiteral("/Stamps"); }
    QString metadata() const { return root() + QStringLiteral("/stamp-library.json"); }

    // Each call builds a new store on the same root, so making a second one simulates a restart.
    // The lambda reads m_now at every clock call, not once at construction.
    std::unique_ptr<StampLibrary> makeLibrary()
    {
        StampLibrary::Options options;
        options.libraryRoot = root();
        options.clock = [this] { return m_now; };
        return std::make_unique<StampLibrary>(options);
    }

    // Imported entries as they would be on disk, with their PNGs.
    void seedImported(const QList<StampPreset>& presets, bool withImages = true)
    {
        // mkpath also creates the root, so metadata can be seeded before any store exists.
        QDir().mkpath(stamps());
        writeFile(metadata(), encodeStampPresets(presets));
        if (withImages) {
            for (const StampPreset& preset : presets) {
                // Only bare file names get a PNG. Hostile names therefore never cause writes
                // outside the image folder, and their entries are left to the store's own name
                // check.
                if (LibraryFolder::isBareFileName(preset.fileName()))
                    writeFile(stamps() + QLatin1Char('/') + preset.fileName(), tinyPng());
            }
        }
    }

    StampPreset imported(
        const QString& name, const QDateTime& createdAt, const std::optional<QDateTime>& lastUsedAt = std::nullopt)
    {
        // The file name is built from the new id, the same shape that importPreset gives imported
        // entries.
        const QUuid id = QUuid::createUuid();
        return StampPreset(name, uuidText(id) + QStringLiteral(".png"), id, createdAt, lastUsedAt);
    }

    // Reads the raw stored list, including ids that have no entry, unlike recentPresets.
    QStringList storedRecent() const { return preferences().value(preferenceKeys::recentPresets).toStringList(); }

private slots:
    void init()
    {
        // A new temporary folder per test keeps library files from leaking between tests. The
        // previous folder is deleted when the pointer is replaced.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A whole hour with zero milliseconds, so written times are exact and the rejected-file
        // name in rejectedFileIsKept can be predicted.
        m_now = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
        // These keys live outside the temporary folder, so they must be removed here or one test's
        // stored choice would reach the next.
        QSettings settings = preferences();
        settings.remove(preferenceKeys::selectedPreset);
        settings.remove(preferenceKeys::recentPresets);
    }

    void defaultPlaces()
    {
        // No arguments: the per-user data folder of this (isolated) test run.
        StampLibrary library;
        const QString expected
            = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Markwell");
        QCOMPARE(library.libraryRoot(), expected);
        QCOMPARE(library.folder().stampsDirectory(), expected + QStringLiteral("/Stamps"));
        QCOMPARE(library.folder().metadataPath(), expected + QStringLiteral("/stamp-library.json"));
        // A default store sets up the built-ins on construction, so the metadata file and all five
        // entries exist right away.
        QVERIFY(QFileInfo::exists(library.folder().metadataPath()));
        QCOMPARE(library.presets().size(), 5);
    }

    void firstStart()
    {
        const auto library = makeLibrary();
        // A first start on an empty root creates the image folder, the five built-in images and
        // the metadata file.
        QVERIFY(QFileInfo(stamps()).isDir());
        const QStringList files { "builtin-eingegangen-heute.png", "builtin-erledigt.png", "builtin-erledigt-heute.png",
            "builtin-archiviert.png", "builtin-geprueft.png" };
        for (const QString& file : files) {
            const Result<QImage> image = readImageFile(stamps() + QLatin1Char('/') + file);
            QVERIFY2(image, qPrintable(file));
            // All five built-in images are drawn at the same width.
            QCOMPARE(image->width(), 1180);
        }
        // Made one after another: the last one made is the newest and comes first.
        QCOMPARE(names(library->presets()),
            QStringList(
                { "Geprüft", "Archiviert", "Erledigt am: 05.03.2024", "Erledigt", "Eingegangen am: 05.03.2024" }));
        // The newest entry becomes active and is also saved as the stored selection, in the same
        // text form uuidText produces.
        QCOMPARE(library->selectedPresetID(), library->presets().first().id());
        QCOMPARE(
            preferences().value(preferenceKeys::selectedPreset).toString(), uuidText(library->presets().first().id()));
        // The file on disk equals an encoding of the in-memory list, so memory and disk agree
        // after the first start.
        QCOMPARE(readFile(metadata()), encodeStampPresets(library->presets()));
        QVERIFY(library->recentPresets().isEmpty());
        // No rejected copy appears, because there was no earlier file to reject.
        QVERIFY(QDir(root()).entryList({ "*.rejected-*" }).isEmpty());
    }

    void restartSameDayRewritesImagesOnly()
    {
        QUuid active;
        {
            // The inner scope destroys the first store before the second is built, as in a real
            // restart.
            const auto first = makeLibrary();
            active = first->presets().last().id();
            first->selectPreset(active);
        }
        const QByteArray before = readFile(metadata());
        const ino_t metadataInode = inode(metadata());
        const QString image = stamps() + QStringLiteral("/builtin-erledigt.png");
        // Corrupting a built-in image forces the next start to redraw it.
        writeFile(image, "not an image any more");

        // One hour later on the same day, so no dated name changes and the metadata has no reason
        // to be rewritten.
        m_now = m_now.addSecs(3600);
        const auto second = makeLibrary();
        QVERIFY(readImageFile(image));
        // Same inode and same bytes: only the image was rewritten, the metadata was not touched.
        QCOMPARE(inode(metadata()), metadataInode);
        QCOMPARE(readFile(metadata()), before);
        // Reread times are whole seconds, so the five tie and sort by name;
        // the active entry is the stored one.
        QCOMPARE(names(second->presets()), QStringList(std::begin(builtinNames), std::end(builtinNames)));
        QCOMPARE(second->selectedPresetID(), active);
    }

    void laterDayRenamesDatedEntries()
    {
        QList<StampPreset> before;
        {
            before = makeLibrary()->presets();
        }
        // One day later the dated names differ, so the store must rewrite the metadata with new
        // names while keeping every id and file name.
        m_now = m_now.addDays(1);
        const auto library = makeLibrary();
        const QByteArray written = readFile(metadata());
        QVERIFY(written.contains("Eingegangen am: 06.03.2024"));
        QVERIFY(written.contains("Erledigt am: 06.03.2024"));
        for (const StampPreset& old : before) {
            const auto it = std::find_if(library->presets().cbegin(), library->presets().cend(),
                [&](const StampPreset& p) { return p.id() == old.id(); });
            QVERIFY(it != library->presets().cend());
            QCOMPARE(it->fileName(), old.fileName());
            // In-memory creation times may carry milliseconds, while reread times are whole
            // seconds, so the expected time drops the milliseconds.
            QCOMPARE(it->createdAt(), old.createdAt().addMSecs(-old.createdAt().time().msec()));
        }
    }

    void editedBuiltinNameIsRestored()
    {
        {
            makeLibrary();
        }
        QByteArray bytes = readFile(metadata());
        // Changing a built-in's name in the file. The next start puts back the fixed name and
        // writes it to disk.
        bytes.replace("\"Archiviert\"", "\"Mein Archiv\"");
        writeFile(metadata(), bytes);
        const auto library = makeLibrary();
        QVERIFY(!readFile(metadata()).contains("Mein Archiv"));
        QVERIFY(names(library->presets()).contains("Archiviert"));
    }

    void removedBuiltinComesBackAsNewEntry()
    {
        QUuid oldId;
        {
            const auto library = makeLibrary();
            oldId = library->presets().first().id();
            // Recording use puts the id in the recent list. The empty recent list after the
            // restart then shows that a stale id is not shown.
            library->recordUse(oldId);
            QVERIFY(library->removePreset(oldId).ok());
            QCOMPARE(library->presets().size(), 4);
        }
        // After the restart the removed built-in is made again under a new id rather than revived
        // with the old one.
        const auto library = makeLibrary();
        QCOMPARE(library->presets().size(), 5);
        QVERIFY(std::none_of(library->presets().cbegin(), library->presets().cend(),
            [&](const StampPreset& p) { return p.id() == oldId; }));
        QVERIFY(library->recentPresets().isEmpty());
    }

    void builtinWithoutImageIsAddedAgain()
    {
        QUuid oldId;
        {
            const auto library = makeLibrary();
            oldId = library->presets().first().id();
            // Deleting a built-in's image is handled like removing the entry: the restart makes a
            // fresh entry, and the old id leaves the metadata.
            QFile::remove(*library->folder().filePath(library->presets().first()));
        }
        const auto library = makeLibrary();
        QCOMPARE(library->presets().size(), 5);
        QVERIFY(std::none_of(library->presets().cbegin(), library->presets().cend(),
            [&](const StampPreset& p) { return p.id() == oldId; }));
        QVERIFY(!readFile(metadata()).contains(uuidText(oldId).toLatin1()));
    }

    void loadKeepsEntriesWithImages()
    {
        const StampPreset kept = imported(QStringLiteral("Kept"), m_now.addDays(-2));
        const StampPreset gone = imported(QStringLiteral("Gone"), m_now.addDays(-1));
        seedImported({ kept, gone });
        // Only Gone loses its image. Both ids are stored as recent, with the stale one first.
        QFile::remove(stamps() + QLatin1Char('/') + gone.fileName());
        preferences().setValue(preferenceKeys::recentPresets, QStringList { uuidText(gone.id()), uuidText(kept.id()) });

        const auto library = makeLibrary();
        // Five built-ins plus Kept: the entry whose image is missing is dropped on load, and the
        // older Kept sorts last.
        QCOMPARE(library->presets().size(), 6);
        QCOMPARE(library->presets().last(), kept);
        QCOMPARE(names(library->recentPresets()), QStringList { "Kept" });
        QCOMPARE(library->recentPresetIDs().size(), 2); // the stale id stays stored
    }

    // Each row is a name that is empty, only dots, or reaches outside the image folder through a
    // separator or an absolute path.
    void unsafeFileNamesAreDropped_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("parent folder") << "../outside.png";
        QTest::newRow("sub folder") << "sub/inside.png";
        QTest::newRow("backslash") << "..\\outside.png";
        QTest::newRow("absolute") << "/tmp/outside.png";
    }

    void unsafeFileNamesAreDropped()
    {
        QFETCH(QString, fileName);
        // Make every target exist, so only the name check can drop the entry.
        QDir().mkpath(stamps() + QStringLiteral("/sub"));
        writeFile(root() + QStringLiteral("/outside.png"), tinyPng());
        writeFile(stamps() + QStringLiteral("/sub/inside.png"), tinyPng());
        const StampPreset hostile(QStringLiteral("Hostile"), fileName, QUuid::createUuid(), m_now);
        seedImported({ hostile });

        const auto library = makeLibrary();
        QVERIFY(!names(library->presets()).contains("Hostile"));
        // filePath refuses the name even when asked directly, and image gives nothing for it
        // either.
        QVERIFY(!library->folder().filePath(hostile));
        QVERIFY(!library->image(hostile));
        // Dropping the entry does not delete the file its name points at, inside or outside the
        // root.
        QVERIFY(QFileInfo::exists(root() + QStringLiteral("/outside.png")));
        QVERIFY(QFileInfo::exists(stamps() + QStringLiteral("/sub/inside.png")));
    }

    void duplicateIdsKeepTheFirst()
    {
        const StampPreset first = imported(QStringLiteral("First"), m_now.addDays(-2));
        // Second reuses First's id. First is written first, so it is the one kept.
        const StampPreset second(QStringLiteral("Second"), QStringLiteral("second.png"), first.id(), m_now.addDays(-1));
        seedImported({ first, second });
        const auto library = makeLibrary();
        const QStringList listed = names(library->presets());
        QVERIFY(listed.contains("First"));
        QVERIFY(!listed.contains("Second"));
        // recordUse makes the store write its metadata. The trailing quote in the count below
        // matches the id only as a complete JSON string.
        library->recordUse(first.id());
        QCOMPARE(names(library->recentPresets()), QStringList { "First" });
        // The next write holds the id once.
        QCOMPARE(readFile(metadata()).count(uuidText(first.id()).toLatin1() + "\""), 1);
    }

    void rejectedFileIsKept()
    {
        const StampPreset entry = imported(QStringLiteral("Logo"), m_now.addDays(-1));
        seedImported({ entry });
        QByteArray broken = readFile(metadata());
        broken.chop(1); // a missing bracket rejects the whole file
        writeFile(metadata(), broken);
        // The stored selection points at an entry that is lost along with the rejected file.
        preferences().setValue(preferenceKeys::selectedPreset, uuidText(entry.id()));

        const auto library = makeLibrary();
        // A rejected file leaves only the built-ins, made afresh.
        QCOMPARE(library->presets().size(), 5);
        QVERIFY(std::all_of(library->presets().cbegin(), library->presets().cend(),
            [](const StampPreset& p) { return p.isBuiltin(); }));
        const QStringList kept = QDir(root()).entryList({ "stamp-library.rejected-*.json" });
        // The copy's name carries the clock time in compact UTC form, and its content is the
        // rejected bytes unchanged.
        QCOMPARE(kept, QStringList { "stamp-library.rejected-20240305T100000Z.json" });
        QCOMPARE(readFile(root() + QLatin1Char('/') + kept.first()), broken);
        QVERIFY(QFileInfo::exists(stamps() + QLatin1Char('/') + entry.fileName())); // the PNG stays
        // The stored selection is not honoured, because its entry is gone.
        QVERIFY(library->selectedPresetID() != entry.id());
    }

    void unreadableRootLeavesAnEmptyLibrary()
    {
        // A plain file where the root folder should be makes the setup fail.
        writeFile(root(), "a file where the folder should be");
        std::unique_ptr<StampLibrary> library;
        // Construction runs inside the capture, because the failure is reported on standard output
        // as exactly one line.
        const QByteArray out = captureStdout([&] { library = makeLibrary(); });
        QVERIFY(library->presets().isEmpty());
        QVERIFY(!library->selectedPresetID());
        QVERIFY(!library->selectedPreset());
        QVERIFY(out.startsWith("Builtin stamp setup failed: "));
        QCOMPARE(out.count('\n'), 1);
        // A failed setup stores no selection preference.
        QVERIFY(!preferences().contains(preferenceKeys::selectedPreset));
    }

    void failedImageWriteStopsTheSetup()
    {
        // A folder at the third built-in's image path makes that write fail after the first two
        // images were written.
        QDir().mkpath(stamps() + QStringLiteral("/builtin-erledigt-heute.png")); // a folder in the way
        std::unique_ptr<StampLibrary> library;
        const QByteArray out = captureStdout([&] { library = makeLibrary(); });
        QVERIFY2(out.startsWith("Builtin stamp setup failed: "), out.constData());
        QCOMPARE(out.count('\n'), 1);
        // Entries 1 and 2 stay, unsorted; nothing active and nothing written.
        QCOMPARE(names(library->presets()), QStringList({ "Eingegangen am: 05.03.2024", "Erledigt" }));
        QVERIFY(!library->selectedPresetID());
        // With no active id, selectedPreset falls back to the first entry in the list.
        QCOMPARE(library->selectedPreset()->displayName(), QStringLiteral("Eingegangen am: 05.03.2024"));
        QVERIFY(!QFileInfo::exists(metadata()));
        // The image written before the failure stays, and images after it are never made.
        QVERIFY(QFileInfo::exists(stamps() + QStringLiteral("/builtin-erledigt.png")));
        QVERIFY(!QFileInfo::exists(stamps() + QStringLiteral("/builtin-archiviert.png")));
        // No temporary files are left behind.
        QCOMPARE(QDir(stamps()).entryList(QDir::Files | QDir::Hidden),
            QStringList({ "builtin-eingegangen-heute.png", "builtin-erledigt.png" }));
    }

    void sortOrder()
    {
        // Apfel and Birne share a creation time, so only their names decide between them. Alt was
        // created long ago but used a second ago.
        const StampPreset apfel = imported(QStringLiteral("apfel"), m_now.addDays(-3));
        const StampPreset birne = imported(QStringLiteral("Birne"), m_now.addDays(-3));
        const StampPreset used = imported(QStringLiteral("Alt"), m_now.addDays(-30), m_now.addSecs(-1));
        const StampPreset newest = imported(QStringLiteral("Neu"), m_now.addDays(-1));
        // Seeded out of order, so the result shows the store's own sorting.
        seedImported({ birne, apfel, newest, used });
        // Alt before Neu shows that a recent use outranks a later creation. A plain comparison
        // would put Birne before apfel because capitals come first, so apfel leading shows that
        // case is ignored.
        const auto library = makeLibrary();
        // Built-ins first even against an entry used a second ago; then activity, then name without case.
        QCOMPARE(names(library->presets()).mid(5), QStringList({ "Alt", "Neu", "apfel", "Birne" }));
        QVERIFY(std::all_of(library->presets().cbegin(), library->presets().cbegin() + 5,
            [](const StampPreset& p) { return p.isBuiltin(); }));
    }

    void storedActiveEntry()
    {
        const StampPreset a = imported(QStringLiteral("A"), m_now.addDays(-1));
        seedImported({ a });
        // Stored in lower case, the id still matches, so reading the preference ignores case.
        preferences().setValue(preferenceKeys::selectedPreset, uuidText(a.id()).toLower());
        QCOMPARE(makeLibrary()->selectedPresetID(), a.id());

        // A stored id with no entry falls back to the first entry.
        preferences().setValue(preferenceKeys::selectedPreset, uuidText(QUuid::createUuid()));
        const auto library = makeLibrary();
        QCOMPARE(library->selectedPresetID(), library->presets().first().id());
    }

    void recentList_data()
    {
        QTest::addColumn<int>("stale");
        QTest::addColumn<int>("valid");
        QTest::addColumn<int>("shown");
        // Stale ids are skipped without using up places, so five stale and seven valid still show
        // all seven. Twelve valid ids show only eight, so eight is the most the list shows.
        QTest::newRow("first five stale") << 5 << 7 << 7;
        QTest::newRow("twelve valid") << 0 << 12 << 8;
        QTest::newRow("none") << 0 << 0 << 0;
    }

    void recentList()
    {
        QFETCH(int, stale);
        QFETCH(int, valid);
        QFETCH(int, shown);
        QList<StampPreset> entries;
        QStringList stored;
        for (int i = 0; i < stale; ++i)
            stored.append(uuidText(QUuid::createUuid()));
        for (int i = 0; i < valid; ++i) {
            // Each entry is a day older than the one before, so the order of the recent list comes
            // from the stored order, not from creation times.
            entries.append(imported(QStringLiteral("E%1").arg(i), m_now.addDays(-1 - i)));
            stored.append(uuidText(entries.last().id()));
        }
        seedImported(entries);
        preferences().setValue(preferenceKeys::recentPresets, stored);
        const auto library = makeLibrary();
        const QList<StampPreset> recent = library->recentPresets();
        QCOMPARE(recent.size(), shown);
        // recent[i] equal to entries[i] shows that the shown list keeps the stored order.
        for (int i = 0; i < shown; ++i)
            QCOMPARE(recent[i], entries[i]);
    }

    void recordUse()
    {
        const StampPreset a = imported(QStringLiteral("A"), m_now.addDays(-1));
        const StampPreset b = imported(QStringLiteral("B"), m_now.addDays(-2));
        seedImported({ a, b });
        QStringList twelve;
        // Twelve stale ids fill the stored list, so adding one more shows the limit on stored ids.
        for (int i = 0; i < 12; ++i)
            twelve.append(uuidText(QUuid::createUuid()));
        preferences().setValue(preferenceKeys::recentPresets, twelve);
        const auto library = makeLibrary();
        const QUuid active = *library->selectedPresetID();

        // Five seconds on, so the use time differs from every creation time.
        m_now = m_now.addSecs(5);
        library->recordUse(b.id());
        library->recordUse(b.id());
        // Using B twice stores it once, at the front. The last stale id drops off, so twelve ids
        // stay stored even though only eight are ever shown.
        QStringList expected = QStringList { uuidText(b.id()) } + twelve.mid(0, 11);
        QCOMPARE(storedRecent(), expected);
        // Recording use does not change the active entry.
        QCOMPARE(library->selectedPresetID(), active);
        // B's fresh use puts it before A, even though A was created later.
        QCOMPARE(names(library->presets()).mid(5), QStringList({ "B", "A" }));
        // The written use time is the clock time, five seconds past the start, in whole-second UTC
        // form.
        QVERIFY(readFile(metadata()).contains("\"lastUsedAt\" : \"2024-03-05T10:00:05Z\""));

        // An unknown id changes nothing.
        const QByteArray before = readFile(metadata());
        library->recordUse(QUuid::createUuid());
        QCOMPARE(readFile(metadata()), before);
    }

    void malformedRecentValueReadsEmpty_data()
    {
        QTest::addColumn<QVariant>("value");
        // Rows are values that are not a string list, and texts that do not parse as ids.
        QTest::newRow("not a list") << QVariant(QRect(1, 2, 3, 4));
        QTest::newRow("a number") << QVariant(42);
        QTest::newRow("invalid texts") << QVariant(QStringList { "nope", "{also-not}" });
    }

    void malformedRecentValueReadsEmpty()
    {
        QFETCH(QVariant, value);
        preferences().setValue(preferenceKeys::recentPresets, value);
        const auto library = makeLibrary();
        // Each malformed value reads as an empty list rather than as an error.
        QVERIFY(library->recentPresetIDs().isEmpty());
        const QUuid id = library->presets().first().id();
        library->recordUse(id);
        // The next use replaces the bad value with a list that holds only this id.
        QCOMPARE(storedRecent(), QStringList { uuidText(id) });
        QCOMPARE(library->recentPresetIDs(), QList<QUuid> { id });
    }

    void importPreset()
    {
        const auto library = makeLibrary();
        // The spies only need to have fired; their exact counts are not checked.
        QSignalSpy presetsSpy(library.get(), &StampLibrary::presetsChanged);
        QSignalSpy selectionSpy(library.get(), &StampLibrary::selectedPresetIDChanged);
        // Upper-case extension; the display name still drops it.
        const QString source = m_dir->path() + QStringLiteral("/Logo.PNG");
        writeFile(source, tinyPng());

        // One second on, so the creation and use times match this moment rather than the store's
        // start.
        m_now = m_now.addSecs(1);
        const Result<StampPreset> result = library->importPreset(source);
        QVERIFY(result.ok());
        const StampPreset& preset = result.value();
        QCOMPARE(preset.displayName(), QStringLiteral("Logo"));
        QCOMPARE(preset.fileName(), uuidText(preset.id()) + QStringLiteral(".png"));
        QCOMPARE(preset.createdAt(), m_now);
        QCOMPARE(preset.lastUsedAt(), m_now);
        QVERIFY(!preset.builtinKey());
        // The image is copied byte for byte under the id-based file name.
        QCOMPARE(readFile(stamps() + QLatin1Char('/') + preset.fileName()), readFile(source));
        QCOMPARE(library->selectedPresetID(), preset.id());
        QCOMPARE(library->recentPresets().first(), preset);
        QCOMPARE(library->presets().last(), preset); // imported entries follow the built-ins
        // The metadata on disk already includes the new entry.
        QCOMPARE(readFile(metadata()), encodeStampPresets(library->presets()));
        QVERIFY(!presetsSpy.isEmpty());
        QVERIFY(!selectionSpy.isEmpty());
        QVERIFY(library->image(preset));
    }

    // Images are served from memory only while their file is unchanged.
    void imageFollowsItsFile()
    {
        const auto library = makeLibrary();
        const QString source = m_dir->path() + QStringLiteral("/Farbe.png");
        writeFile(source, tinyPng(qRgb(200, 0, 0)));
        const StampPreset preset = library->importPreset(source).value();
        const QString path = *library->folder().filePath(preset);
        QCOMPARE(library->image(preset)->pixel(0, 0), qRgb(200, 0, 0));

        // Same size, other pixels, a later modification time.
        writeFile(path, tinyPng(qRgb(0, 200, 0)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The rewrite can land within the same timestamp as the import, so the modification time
        // is pushed five seconds ahead to make the change visible.
        QVERIFY(file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(library->image(preset)->pixel(0, 0), qRgb(0, 200, 0));

        QVERIFY(QFile::remove(path));
        // Once the file is gone no image is served, even though one was loaded earlier.
        QVERIFY(!library->image(preset));

        // A built-in image comes back exactly as its file decodes.
        const StampPreset builtin = library->presets().first();
        QVERIFY(builtin.builtinKey());
        const Result<QImage> fromFile = readImageFile(*library->folder().filePath(builtin));
        QVERIFY(fromFile);
        QCOMPARE(*library->image(builtin), *fromFile);
    }

    void importDisplayName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        // Only the last extension is removed. A name that is only an extension gets the fixed name
        // Stempel.
        QTest::newRow("two extensions") << "Stempel rot.v2.png"
                                        << "Stempel rot.v2";
        QTest::newRow("no extension") << "Firma"
                                      << "Firma";
        QTest::newRow("only an extension") << ".png"
                                           << "Stempel";
    }

    void importDisplayName()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        const auto library = makeLibrary();
        const QString source = m_dir->path() + QLatin1Char('/') + file;
        writeFile(source, tinyPng());
        const Result<StampPreset> result = library->importPreset(source);
        QVERIFY(result.ok());
        QCOMPARE(result.value().displayName(), name);
    }

    void importRejectsWhatIsNotAnImage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << QByteArray("hello") << true << "Die Datei ist kein lesbares Bild.";
        QTest::newRow("empty") << QByteArray() << true << "Die Datei ist kein lesbares Bild.";
        QTest::newRow("truncated PNG") << tinyPng().left(40) << true << "Die Datei ist kein lesbares Bild.";
        // For the missing row no file is written and no message is fixed, so only a non-empty
        // description is checked.
        QTest::newRow("missing") << QByteArray() << false << QString();
        // Found by fuzzing: Qt's JPEG reader reports an uninitialised pixel
        // format for this header (UBSan flags the read).
        QTest::newRow("damaged JPEG header") << QByteArray("\xff\xd8\xff\x60\xff\xff\xff\xff\x0b\x0a", 10) << true
                                             << "Die Datei ist kein lesbares Bild.";
        // Over the image reader's allocation limit (4 bytes a pixel): say so.
        const int limit = QImageReader::allocationLimit();
        QTest::newRow("too large")
            << pngHeaderOnly(8000, 8000) << true
            << QStringLiteral("Das Bild ist zu groß: 8000 × 8000 Bildpunkte; möglich sind höchstens %1 Millionen "
                              "Bildpunkte (%2 MB entpackt).")
                   .arg((qint64(limit) << 20) / 4 / 1000000)
                   .arg(limit);
    }

    void importRejectsWhatIsNotAnImage()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(QString, message);
        const auto library = makeLibrary();
        const QString source = m_dir->path() + QStringLiteral("/bad.png");
        if (exists)
            writeFile(source, content);
        const QList<StampPreset> before = library->presets();
        const QStringList filesBefore = QDir(stamps()).entryList(QDir::Files);
        const QByteArray metadataBefore = readFile(metadata());
        // changed must not fire on a failed import.
        QSignalSpy spy(library.get(), &StampLibrary::changed);

        const Result<StampPreset> result = library->importPreset(source);
        QVERIFY(!result.ok());
        QVERIFY(!result.error().description().isEmpty());
        if (!message.isEmpty())
            QCOMPARE(result.error().description(), message);
        QCOMPARE(library->presets(), before);
        QCOMPARE(QDir(stamps()).entryList(QDir::Files), filesBefore);
        QCOMPARE(readFile(metadata()), metadataBefore);
        // A failed import leaves the recent list untouched.
        QVERIFY(library->recentPresetIDs().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    void importKeepsEntryWhenMetadataWriteFails()
    {
        const auto library = makeLibrary();
        const QString source = m_dir->path() + QStringLiteral("/Logo.png");
        writeFile(source, tinyPng());
        QFile::remove(metadata());
        // Replacing the metadata file with a folder makes its write fail after the image has been
        // copied.
        QDir().mkpath(metadata()); // a folder where the file goes
        const Result<StampPreset> result = library->importPreset(source);
        QVERIFY(!result.ok());
        // Although the call reports failure, the entry stays in memory as active and recent, and
        // its image stays on disk.
        QCOMPARE(library->presets().size(), 6);
        QCOMPARE(library->selectedPresetID(), library->presets().last().id());
        QCOMPARE(library->recentPresets().size(), 1);
        QVERIFY(QFileInfo::exists(stamps() + QLatin1Char('/') + library->presets().last().fileName()));
    }

    void removePreset()
    {
        const StampPreset a = imported(QStringLiteral("A"), m_now.addDays(-1));
        const StampPreset b = imported(QStringLiteral("B"), m_now.addDays(-2));
        seedImported({ a, b });
        const auto library = makeLibrary();
        // A is both active and recent before it is removed.
        library->selectPreset(a.id());
        library->recordUse(a.id());

        QVERIFY(library->removePreset(a.id()).ok());
        QVERIFY(!QFileInfo::exists(stamps() + QLatin1Char('/') + a.fileName()));
        QCOMPARE(library->presets().size(), 6);
        // Removing the active entry makes the first entry active.
        QCOMPARE(library->selectedPresetID(), library->presets().first().id());
        // A was the only recent id, so the stored list becomes empty.
        QVERIFY(storedRecent().isEmpty());
        QVERIFY(!readFile(metadata()).contains(uuidText(a.id()).toLatin1()));

        // Its image already gone: still removed.
        QFile::remove(stamps() + QLatin1Char('/') + b.fileName());
        QVERIFY(library->removePreset(b.id()).ok());
        QCOMPARE(library->presets().size(), 5);

        // Unknown id: nothing changes, nothing is written.
        const ino_t metadataInode = inode(metadata());
        QSignalSpy spy(library.get(), &StampLibrary::changed);
        QVERIFY(library->removePreset(QUuid::createUuid()).ok());
        QCOMPARE(inode(metadata()), metadataInode);
        QCOMPARE(spy.count(), 0);

        // Removing the last one leaves nothing active and no stored preference.
        while (!library->presets().isEmpty())
            QVERIFY(library->removePreset(library->presets().first().id()).ok());
        QVERIFY(!library->selectedPresetID());
        QVERIFY(!preferences().contains(preferenceKeys::selectedPreset));
        // An empty list still writes a file, holding an empty JSON array.
        QCOMPARE(readFile(metadata()), QByteArray("[\n\n]"));
        QVERIFY(QDir(stamps()).entryList(QDir::Files).isEmpty());
    }

    void removeFailureChangesNothing()
    {
        const auto library = makeLibrary();
        const StampPreset first = library->presets().first();
        const QString path = *library->folder().filePath(first);
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/keep")); // a non-empty folder cannot be removed as a file
        const QList<StampPreset> before = library->presets();
        // The result carries no value but a file system error, and the list stays as it was.
        const auto removed = library->removePreset(first.id());
        QVERIFY(!removed);
        QCOMPARE(removed.error().kind(), ErrorKind::fileSystem);
        QVERIFY(!removed.error().description().isEmpty());
        QCOMPARE(library->presets(), before);
    }

    // Until the removal is dropped, the image waits in the hidden folder;
    // restoring brings back entry, image, place, active and recent state.
    void removeAndRestore()
    {
        const StampPreset a = imported(QStringLiteral("A"), m_now.addDays(-1));
        const StampPreset b = imported(QStringLiteral("B"), m_now.addDays(-2));
        seedImported({ a, b });
        // Not const, so the store can be reset at the end of the test.
        auto library = makeLibrary();
        // Recent list and selection are both set up so that restoring can be checked against them.
        library->recordUse(b.id());
        library->recordUse(library->presets().first().id());
        library->selectPreset(b.id());
        const QList<StampPreset> presetsBefore = library->presets();
        const QStringList recentBefore = storedRecent();
        const QByteArray metadataBefore = readFile(metadata());
        const QString image = stamps() + QLatin1Char('/') + b.fileName();
        const QByteArray bytes = readFile(image);

        {
            // The result holds the removed entry, together with its image set aside under a hidden
            // folder below the root.
            auto removed = library->removePreset(b.id());
            QVERIFY(removed.ok());
            QVERIFY(removed.value());
            QVERIFY(!QFileInfo::exists(image));
            QVERIFY(removed.value()->image);
            const QString aside = removed.value()->image->path();
            QVERIFY(aside.startsWith(root() + QStringLiteral("/.removed/")));
            QCOMPARE(readFile(aside), bytes);
            QVERIFY(library->selectedPresetID() != b.id());
            QVERIFY(!storedRecent().contains(uuidText(b.id())));

            QSignalSpy changed(library.get(), &StampLibrary::changed);
            // One changed signal; list, active entry, recent list, image and metadata bytes all
            // come back exactly.
            QVERIFY(library->restorePreset(*removed.value()));
            QCOMPARE(changed.size(), 1);
            QCOMPARE(library->presets(), presetsBefore);
            QCOMPARE(library->selectedPresetID(), b.id());
            QCOMPARE(storedRecent(), recentBefore);
            QCOMPARE(readFile(image), bytes);
            QCOMPARE(readFile(metadata()), metadataBefore);
            // The set-aside copy is moved back rather than copied.
            QVERIFY(!QFileInfo::exists(aside));
        }

        // Removed again and dropped at once: the image is gone for good.
        QVERIFY(library->removePreset(b.id()).ok());
        QVERIFY(!QFileInfo::exists(image));
        QDirIterator left(
            root() + QStringLiteral("/.removed"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Only lock files may remain under the hidden folder.
        while (left.hasNext())
            QVERIFY2(left.next().endsWith(QStringLiteral(".lock")), qPrintable(left.filePath()));
        // The hidden folder goes with the store.
        library.reset();
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/.removed")));
    }

    // A crashed run leaves its folder behind; the next store clears it, but
    // never the folder of a store that is still running.
    void abandonedSetAsideFoldersAreCleared()
    {
        const StampPreset a = imported(QStringLiteral("A"), m_now.addDays(-1));
        seedImported({ a });
        // A folder with a file in it, left under the hidden folder as a crashed run would leave
        // it.
        const QString abandoned = root() + QStringLiteral("/.removed/abgebrochen");
        QDir().mkpath(abandoned);
        writeFile(abandoned + QStringLiteral("/rest"), tinyPng());
        const auto running = makeLibrary();
        // The starting store clears the abandoned folder.
        QVERIFY(!QFileInfo::exists(abandoned));

        auto removed = running->removePreset(a.id());
        QVERIFY(removed.ok() && removed.value() && removed.value()->image);
        // A second store starting while the first still holds a set-aside image must leave that
        // image alone.
        const auto other = makeLibrary();
        QVERIFY(QFileInfo::exists(removed.value()->image->path()));
        QVERIFY(running->restorePreset(*removed.value()));
        // The first store can still restore from its set-aside image.
        QVERIFY(running->preset(a.id()));
    }

    void rename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("new name") << QStringLiteral("Zahlung") << QStringLiteral("Zahlung");
        // Surrounding spaces and tabs are trimmed, and empty or blank names are refused.
        QTest::newRow("trimmed") << QStringLiteral("  Zahlung \t") << QStringLiteral("Zahlung");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
    }

    // Renaming writes the metadata file and re-sorts where names decide.
    void rename()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const StampPreset a = imported(QStringLiteral("Apfel"), m_now.addDays(-1));
        const StampPreset b = imported(QStringLiteral("Birne"), m_now.addDays(-1));
        seedImported({ a, b });
        const auto library = makeLibrary();
        QSignalSpy changed(library.get(), &StampLibrary::presetsChanged);
        const Result<void> renamed = library->renamePreset(a.id(), name);
        // Refused: the old name stays, and no signal fires.
        if (expected.isEmpty()) {
            QVERIFY(!renamed);
            QCOMPARE(renamed.error().kind(), ErrorKind::presetNameEmpty);
            QCOMPARE(library->preset(a.id())->displayName(), QStringLiteral("Apfel"));
            QCOMPARE(changed.size(), 0);
            return;
        }
        QVERIFY(renamed);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(library->preset(a.id())->displayName(), expected);
        QVERIFY(readFile(metadata()).contains(expected.toUtf8()));
        // "Zahlung" now sorts after "Birne" among equal dates.
        QCOMPARE(names(library->presets()).mid(5), QStringList({ "Birne", "Zahlung" }));
        // The same name again: nothing written.
        const ino_t before = inode(metadata());
        QVERIFY(library->renamePreset(a.id(), expected));
        QCOMPARE(inode(metadata()), before);
        // Renaming to the same name again emits no further presetsChanged.
        QCOMPARE(changed.size(), 1);
        // Unknown ids and built-ins are refused, each with its own error kind.
        QCOMPARE(library->renamePreset(QUuid::createUuid(), expected).error().kind(), ErrorKind::presetNotFound);
        QCOMPARE(library->renamePreset(library->presets().first().id(), expected).error().kind(),
            ErrorKind::builtinNotRenamed);
    }

    void renameKeepsTheNameWhenTheWriteFails()
    {
        const StampPreset a = imported(QStringLiteral("Apfel"), m_now.addDays(-1));
        seedImported({ a });
        const auto library = makeLibrary();
        const QByteArray before = readFile(metadata());
        QFile::remove(metadata());
        // A folder holding a subfolder where the metadata file goes makes the write fail.
        QDir().mkpath(metadata() + QStringLiteral("/keep")); // a folder where the file goes
        QVERIFY(!library->renamePreset(a.id(), QStringLiteral("Birne")));
        // Unlike a failed import, a failed rename keeps the old name in memory.
        QCOMPARE(library->preset(a.id())->displayName(), QStringLiteral("Apfel"));
    }

    void selectPresetWritesOnlyThePreference()
    {
        const auto library = makeLibrary();
        const ino_t metadataInode = inode(metadata());
        QSignalSpy spy(library.get(), &StampLibrary::selectedPresetIDChanged);
        // The last entry, which is not the default active one.
        const QUuid id = library->presets().last().id();
        library->selectPreset(id);
        library->selectPreset(id);
        // Selecting the same id twice still signals twice.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(library->selectedPreset()->id(), id);
        QCOMPARE(preferences().value(preferenceKeys::selectedPreset).toString(), uuidText(id));
        // Only the preference changes: the metadata is not rewritten and no recent entry is added.
        QCOMPARE(inode(metadata()), metadataInode);
        QVERIFY(library->recentPresetIDs().isEmpty());

        // Unchecked: an id without an entry is stored; the first entry stands in.
        const QUuid stray = QUuid::createUuid();
        library->selectPreset(stray);
        QCOMPARE(library->selectedPresetID(), stray);
        QCOMPARE(library->selectedPreset()->id(), library->presets().first().id());
    }

    void openImportPanel()
    {
        const auto library = makeLibrary();
        // With no file dialogs set, the panel returns no path.
        QVERIFY(!library->openImportPanel());
        test::ScriptedDialogs dialogs;
        dialogs.answers = { QStringLiteral("/somewhere/stamp.png") };
        library->setFileDialogs(&dialogs);
        // The scripted answer comes back as the chosen path, after exactly one request.
        QCOMPARE(library->openImportPanel(), std::optional<QString>(QStringLiteral("/somewhere/stamp.png")));
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests[0].title, QStringLiteral("PNG-Stempel zur Bibliothek hinzufügen"));
        QVERIFY(dialogs.requests[0].nameFilter.contains("*.png"));
        QVERIFY(!library->openImportPanel()); // cancelled
        // Opening the panel only returns a path; it imports nothing.
        QCOMPARE(library->presets().size(), 5);
    }
};

MARKWELL_TEST_MAIN(TestStampLibrary, QGuiApplication)
#include "tst_stamplibrary.moc"
