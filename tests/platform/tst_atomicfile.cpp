// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file replacement when the disk fills up part-way: the old file
// stays, nothing is left behind, and the reason is the system's.
#include "platform/AtomicFile.h"

#include "common/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace markwell;

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<WriteDurability>("durability");
        QTest::newRow("synced") << WriteDurability::Synced;
        QTest::newRow("regenerable") << WriteDurability::Regenerable;
    }

    // A file size limit fails writes as a full disk does: part of a write
    // goes through and says nothing, the next one fails. Qt alone reports
    // that as "Unknown error".
    void fullDiskKeepsOldFile()
    {
        QFETCH(WriteDurability, durability);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("stamp-library.json");
        QVERIFY(writeFileAtomically(path, "old").ok());

        Result<void> status;
        {
            test::FileSizeLimit limit(50000);
            QVERIFY(limit.active());
            status = writeFileAtomically(path, QByteArray(200000, 'x'), durability);
        }

        QVERIFY(!status);
        QCOMPARE(status.error(), Error(ErrorKind::fileSystem, qt_error_string(EFBIG)));
        QCOMPARE(status.error().description(), qt_error_string(EFBIG));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "stamp-library.json" });
    }
};

MARKWELL_TEST_MAIN(TestAtomicFile, QCoreApplication)
#include "tst_atomicfile.moc"
