// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TestEnvironment.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QStandardPaths>

// Checks that the test environment points Qt's user data location into the temporary folder, so no
// test here can write into a real home folder.
class TestEnvironmentIsolation : public QObject {
    Q_OBJECT
private slots:
    void userFoldersAreTemporary()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Passes only when the generic data location begins with the system temporary path.
        QVERIFY(data.startsWith(QDir::tempPath()));
    }
};

MARKWELL_TEST_MAIN(TestEnvironmentIsolation, QCoreApplication)
#include "tst_placeholder.moc"
