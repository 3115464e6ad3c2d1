// SPDX-License-Identifier: GPL-3.0-or-later
// Looks remembered for library entries: their own file beside the library
// file, which keeps its bytes; a library without that file; an entry's look
// leaving and coming back with the entry; values read as far as usable.
#include "common/TestEnvironment.h"
#include "library/PresetLooks.h"
#include "library/StampLibrary.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

using namespace markwell;

Q_DECLARE_METATYPE(markwell::StampLook)

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage redImage()
{
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

class TestPresetLooks : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;

    std::unique_ptr<StampLibrary> library()
    {
        StampLibrary::Options options;
        options.libraryRoot = m_dir->path();
        return std::make_unique<StampLibrary>(options);
    }
    QString looksPath() const { return QDir(m_dir->path()).filePath(presetlooks::fileName); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Remembering and resetting touch only the looks file; the library file
    // an older version reads keeps every byte.
    void ownFileBesideTheLibrary()
    {
        auto lib = library();
        const StampPreset entry = lib->addPresetImage(redImage(), QStringLiteral("Rot")).value();
        const QByteArray libraryBytes = readFile(lib->folder().metadataPath());
        QVERIFY(!libraryBytes.isEmpty());

        // An old library: no looks file, none made by reading.
        PresetLooks looks(*lib);
        QVERIFY(!looks.look(entry.id()));
        QVERIFY(!looks.loadError());
        QVERIFY(!QFile::exists(looksPath()));

        const StampLook look { 0.5, StampBlend::Multiply, 30 };
        QVERIFY(looks.setLook(entry.id(), look).ok());
        QCOMPARE(looks.look(entry.id()), look);
        QCOMPARE(readFile(lib->folder().metadataPath()), libraryBytes);
        // Another reader (the command line, the next start) sees it.
        QCOMPARE(PresetLooks(*lib).look(entry.id()), look);
        QCOMPARE(PresetLooks(*library()).look(entry.id()), look);

        QVERIFY(looks.resetLook(entry.id()).ok());
        QVERIFY(!looks.look(entry.id()));
        QVERIFY(!PresetLooks(*lib).look(entry.id()));
        QCOMPARE(readFile(lib->folder().metadataPath()), libraryBytes);
        // Nothing to remember and no file: none is made.
        QVERIFY(QFile::remove(looksPath()));
        QVERIFY(looks.resetLook(entry.id()).ok());
        QVERIFY(!QFile::exists(looksPath()));
    }

    // Looks stored by another window meanwhile are kept; a removed entry's
    // look is not reported until the entry is back, and is forgotten at a
    // later start's first change.
    void looksFollowTheirEntries()
    {
        auto lib = library();
        const QUuid a = lib->addPresetImage(redImage(), QStringLiteral("A")).value().id();
        const QUuid b = lib->addPresetImage(redImage(), QStringLiteral("B")).value().id();
        PresetLooks here(*lib);
        PresetLooks elsewhere(*lib);
        QVERIFY(here.setLook(a, { 0.4, StampBlend::Normal, 0 }).ok());
        QVERIFY(elsewhere.setLook(b, { 0.7, StampBlend::Multiply, 90 }).ok());
        QVERIFY(PresetLooks(*lib).look(a) && PresetLooks(*lib).look(b));

        auto removed = lib->removePreset(a);
        QVERIFY(removed.ok() && removed.value());
        QVERIFY(!here.look(a));
        QVERIFY(here.setLook(b, { 0.8, StampBlend::Multiply, 90 }).ok());
        QVERIFY(lib->restorePreset(*removed.value()).ok());
        QCOMPARE(here.look(a), (StampLook { 0.4, StampBlend::Normal, 0 }));

        QVERIFY(lib->removePreset(a).ok());
        // The next start does not know the entry; its first change drops the look.
        auto later = library();
        PresetLooks next(*later);
        QVERIFY(!next.look(a));
        QVERIFY(readFile(looksPath()).contains(a.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
        QVERIFY(next.setLook(b, {}).ok());
        QVERIFY(!readFile(looksPath()).contains(a.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
        QCOMPARE(next.look(b), StampLook {});
    }

    void decoded_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("count");
        QTest::addColumn<StampLook>("first");
        const QByteArray id = "\"presetID\": \"6F9619FF-8B86-D011-B42D-00C04FC964FF\"";
        QTest::newRow("as written") << QByteArray(
            "[{" + id + ", \"opacity\": 0.25, \"blend\": \"multiply\", \"rotation\": 15}]")
                                    << true << 1 << StampLook { 0.25, StampBlend::Multiply, 15 };
        QTest::newRow("out of range: brought into it")
            << QByteArray("[{" + id + ", \"opacity\": 0, \"blend\": \"normal\", \"rotation\": -90}]") << true << 1
            << StampLook { kMinimumStampOpacity, StampBlend::Normal, 270 };
        QTest::newRow("missing values: a new stamp's")
            << QByteArray("[{" + id + ", \"blend\": \"normal\"}]") << true << 1 << StampLook {};
        QTest::newRow("unusable entries skipped")
            << QByteArray("[{\"blend\": \"normal\"}, {" + id + ", \"blend\": \"screen\"}, 7]") << true << 0
            << StampLook {};
        QTest::newRow("not a list") << QByteArray("{}") << false << 0 << StampLook {};
        QTest::newRow("cut off") << QByteArray("[{" + id) << false << 0 << StampLook {};
    }
    void decoded()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(int, count);
        QFETCH(StampLook, first);
        const Result<QHash<QUuid, StampLook>> decoded = decodePresetLooks(json);
        QCOMPARE(decoded.ok(), read);
        if (!read) {
            QCOMPARE(decoded.error().kind(), ErrorKind::libraryFileDamaged);
            return;
        }
        QCOMPARE(decoded.value().size(), count);
        if (count > 0) {
            QCOMPARE(decoded.value().begin().value(), first);
            // Written again, it reads the same.
            QCOMPARE(decodePresetLooks(encodePresetLooks(decoded.value())).value(), decoded.value());
        }
    }

    // A damaged file gives no looks and is replaced by the next change.
    void damagedFile()
    {
        auto lib = library();
        const QUuid a = lib->addPresetImage(redImage(), QStringLiteral("A")).value().id();
        QFile file(looksPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[{");
        file.close();
        PresetLooks looks(*lib);
        QVERIFY(looks.loadError());
        QVERIFY(!looks.look(a));
        QVERIFY(looks.setLook(a, { 0.6, StampBlend::Normal, 0 }).ok());
        QCOMPARE(PresetLooks(*lib).look(a), (StampLook { 0.6, StampBlend::Normal, 0 }));
    }
};

MARKWELL_TEST_MAIN(TestPresetLooks, QGuiApplication)
#include "tst_presetlooks.moc"
