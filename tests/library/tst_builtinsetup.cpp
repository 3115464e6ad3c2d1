// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the built-in set-up: images are drawn only when what is on disk is
// not what would be drawn now, and always show the day of the start.
#include "library/BuiltinSetup.h"
#include "library/BuiltinStamps.h"
#include "library/StampLibrary.h"
#include "platform/ImageCodec.h"

#include "common/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace markwell;

namespace {

// What identifies one state of a file: a rewrite (always a rename of a new
// file) changes the inode; the times catch writes in place.
struct FileState {
    ino_t inode = 0;
    // Seconds and nanoseconds are folded into one number, so two writes within the same second
    // still give different states.
    qint64 modifiedNs = 0;
    qint64 size = 0;
    // Equality compares all three fields; a path that appears only in the later snapshot is looked
    // up as a default-constructed state, so a newly created file normally counts as changed.
    friend bool operator==(const FileState&, const FileState&) = default;
};

// Every file below `folders`, by path.
QMap<QString, FileState> snapshot(const QStringList& folders)
{
    QMap<QString, FileState> files;
    for (const QString& folder : folders) {
        // Hidden and system entries are included and subdirectories are walked, so no file the
        // library writes anywhere below a folder escapes the comparison.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat info { };
            // A file whose stat fails, for example because it vanished after being listed, is
            // simply left out.
            if (::stat(QFile::encodeName(path).constData(), &info) == 0)
                files.insert(path,
                    { info.st_ino, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                        qint64(info.st_size) });
        }
    }
    return files;
}

// Returns bare file names, not paths: new or altered files by name, removed ones with " (gone)"
// appended; for example, deleting one image and rewriting the index gives the index name plus the
// image name with " (gone)".
QStringList changedFiles(const QMap<QString, FileState>& before, const QMap<QString, FileState>& after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            changed.append(QFileInfo(it.key()).fileName());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed.append(QFileInfo(it.key()).fileName() + QStringLiteral(" (gone)"));
    }
    // Sorted so the result can be compared with an expected list regardless of folder walk order.
    changed.sort();
    return changed;
}

// An unreadable file and an empty file both give an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written; Truncate keeps a shorter write from
// leaving old tail bytes behind.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestBuiltinSetup : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Read by every library through its clock, so tests move it forward to simulate a later start.
    QDateTime m_now;

    QString root() const { return m_dir->path() + QStringLiteral("/Markwell"); }
    QString stamps() const { return root() + QStringLiteral("/Stamps"); }
    QString stamp(const QString& key) const { return stamps() + QLatin1Char('/') + builtinFileName(key); }
    // Both the library root and the user's config location are watched, so a start that writes a
    // settings file counts as a write too.
    QStringList watchedFolders() const
    {
        return { root(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) };
    }

    std::unique_ptr<StampLibrary> start()
    {
        StampLibrary::Options options;
        options.libraryRoot = root();
        // The lambda reads m_now at each call, not at construction, so later changes to m_now
        // reach an existing library.
        options.clock = [this] { return m_now; };
        return std::make_unique<StampLibrary>(options);
    }

    // Every built-in image on disk is exactly what today's definitions draw.
    void verifyImagesAreToday()
    {
        // The definitions depend on the date, so "today" means m_now.
        for (const BuiltinStampDefinition& definition : builtinDefinitions(m_now)) {
            const Result<QImage> onDisk = readImageFile(stamp(definition.key));
            QVERIFY2(onDisk, qPrintable(definition.key));
            const Result<RenderedBuiltinStamp> expected = renderBuiltinPng(definition);
            QVERIFY(expected);
            QVERIFY2(
                onDisk->convertToFormat(QImage::Format_ARGB32) == expected.value().image, qPrintable(definition.key));
            // The seal is checked on the raw file bytes, which pixel equality alone would not
            // cover.
            QVERIFY(hasBuiltinSeal(readFile(stamp(definition.key)), definition));
        }
    }

private slots:
    // Runs before each test function and row, so every test starts from an empty library root.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Noon keeps the local date equal to the UTC date in every time zone we run in.
        m_now = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
    }

    // The first library lives in an inner scope so it is destroyed before the snapshot is taken,
    // and anything it writes on closing is already on disk and counted as "before".
    void normalStartWritesNoFile()
    {
        {
            const auto first = start();
            QCOMPARE(first->presets().size(), 5);
        }
        const auto before = snapshot(watchedFolders());
        QVERIFY(before.contains(stamp(QStringLiteral("erledigt"))));
        // Three hours later is 15:00 UTC on the same day, so no dated stamp changes and nothing
        // should be redrawn.
        m_now = m_now.addSecs(3 * 3600);
        const auto library = start();
        // An empty list means no file was created, rewritten, touched in place or removed.
        QCOMPARE(changedFiles(before, snapshot(watchedFolders())), QStringList());
        QCOMPARE(library->presets().size(), 5);
        // The images still serve as before: undrawn this time, read from disk.
        for (const StampPreset& preset : library->presets())
            QVERIFY(library->image(preset));
        verifyImagesAreToday();
    }

    // Each row names the change made after a first start and the sorted file names the second
    // start must write.
    void redrawnWhenNotCurrent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("written");
        // The two stamps whose definitions carry the date are redrawn on a new day, and the
        // library index is rewritten as well.
        const QStringList dated { "builtin-eingegangen-heute.png", "builtin-erledigt-heute.png",
            "stamp-library.json" }; // the names carry the date too
        QTest::newRow("next day") << "next day" << dated;
        QTest::newRow("a year later") << "a year later" << dated;
        QTest::newRow("missing file") << "missing file"
                                      << QStringList { "builtin-archiviert.png", "stamp-library.json" };
        // Content-only damage redraws just the one image; the index stays untouched.
        QTest::newRow("one byte changed") << "one byte changed" << QStringList { "builtin-archiviert.png" };
        QTest::newRow("another image") << "another image" << QStringList { "builtin-archiviert.png" };
        QTest::newRow("drawn from another definition")
            << "drawn from another definition" << QStringList { "builtin-archiviert.png" };
        // The row title differs from the change string; the test dispatches on the change column,
        // "empty file".
        QTest::newRow("empty after a power cut") << "empty file" << QStringList { "builtin-archiviert.png" };
    }

    void redrawnWhenNotCurrent()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, written);
        {
            // The returned library is a temporary, destroyed at the end of this statement.
            start();
        }
        const QString archived = stamp(QStringLiteral("archiviert"));
        if (change == QLatin1String("next day")) {
            m_now = m_now.addDays(1);
        } else if (change == QLatin1String("a year later")) {
            m_now = m_now.addYears(1);
        } else if (change == QLatin1String("missing file")) {
            QVERIFY(QFile::remove(archived));
        } else if (change == QLatin1String("one byte changed")) {
            QByteArray bytes = readFile(archived);
            // Flips the lowest bit of the middle byte; the size stays the same, so only content
            // and times differ.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
            QVERIFY(writeFile(archived, bytes));
        } else if (change == QLatin1String("another image")) {
            QImage other(20, 10, QImage::Format_ARGB32);
            other.fill(Qt::red);
            QVERIFY(writeFile(archived, *encodePng(other)));
        } else if (change == QLatin1String("drawn from another definition")) {
            // A genuine sealed PNG, but sealed for a different definition.
            QVERIFY(writeFile(archived, readFile(stamp(QStringLiteral("erledigt")))));
        } else if (change == QLatin1String("empty file")) {
            QVERIFY(writeFile(archived, {}));
        }
        const auto before = snapshot(watchedFolders());
        const auto library = start();
        QStringList changed = changedFiles(before, snapshot(watchedFolders()));
        QCOMPARE(changed, written);
        verifyImagesAreToday();
        QCOMPARE(library->presets().size(), 5);
    }

    void sealCoversEveryByte()
    {
        // Entry 1 is "erledigt" and entry 3 is "archiviert", per the key order checked in the
        // definitions test.
        const BuiltinStampDefinition definition = builtinDefinitions(m_now).at(1);
        const QByteArray png = *encodePngFast(QImage(4, 4, QImage::Format_ARGB32));
        const QByteArray sealed = sealBuiltinPng(png, definition);
        QVERIFY(decodeImage(sealed)); // still a PNG any reader takes
        QVERIFY(hasBuiltinSeal(sealed, definition));
        QVERIFY(!hasBuiltinSeal(png, definition));
        QVERIFY(!hasBuiltinSeal(sealed, builtinDefinitions(m_now).at(3)));
        // Flips bit 4 of each byte in turn, including the seal's own bytes; every single flip must
        // break the seal.
        for (qsizetype i = 0; i < sealed.size(); ++i) {
            QByteArray changed = sealed;
            changed[i] = char(changed[i] ^ 0x10);
            QVERIFY2(!hasBuiltinSeal(changed, definition), qPrintable(QString::number(i)));
        }
    }
};

MARKWELL_TEST_MAIN(TestBuiltinSetup, QGuiApplication)
#include "tst_builtinsetup.moc"
