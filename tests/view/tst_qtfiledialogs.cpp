// SPDX-License-Identifier: GPL-3.0-or-later
// The real save dialog: where it opens, the name it proposes, and Qt's own
// texts in German once its translations are installed.
#include "platform/QtTranslations.h"
#include "view/QtFileDialogs.h"

#include "common/TestEnvironment.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace markwell;

namespace {

struct SeenDialog {
    QString folder;
    QString proposedName;
    QStringList buttons;
    QString lookIn;
};

// Runs `show` and, once its modal file dialog is up, notes what it shows and
// cancels it.
SeenDialog inspectModalFileDialog(const std::function<void()>& show)
{
    SeenDialog seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        seen.folder = dialog->directory().absolutePath();
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            seen.proposedName = name->text();
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                seen.buttons.append(button->text().remove(QLatin1Char('&')));
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
            seen.lookIn = label->text().remove(QLatin1Char('&'));
        dialog->reject();
    });
    poll.start();
    show();
    return seen;
}

} // namespace

class TestQtFileDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(installQtGermanTranslations(*qApp)); }

    // Qt's key names as menus and tooltips show them.
    void keyNamesAreGerman()
    {
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A).toString(QKeySequence::NativeText),
            QStringLiteral("Strg+Umschalt+A"));
        QCOMPARE(QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText), QStringLiteral("Entf"));
    }

    // The dialog opens in the given folder with the proposed name, its own
    // texts in German; a folder that is gone falls back to the last one.
    void saveDialogOpensInTheFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Eingang")));
        const QString folder = QDir(dir.filePath(QStringLiteral("Eingang"))).absolutePath();
        QtFileDialogs dialogs;
        std::optional<QString> chosen = QStringLiteral("not run");
        const SeenDialog seen = inspectModalFileDialog([&] {
            chosen = dialogs.chooseFileToSave(QStringLiteral("Neue PDF speichern"),
                QStringLiteral("PDF-Dokumente (*.pdf)"), QStringLiteral("gestempelt.pdf"), folder);
        });
        QVERIFY(!chosen);
        QCOMPARE(seen.folder, folder);
        QCOMPARE(seen.proposedName, QStringLiteral("gestempelt.pdf"));
        QVERIFY2(seen.buttons.contains(QStringLiteral("Abbrechen")), qPrintable(seen.buttons.join(',')));
        QCOMPARE(seen.lookIn, QStringLiteral("Suchen in:"));

        const SeenDialog gone = inspectModalFileDialog([&] {
            dialogs.chooseFileToSave(QStringLiteral("Neue PDF speichern"), QStringLiteral("PDF-Dokumente (*.pdf)"),
                QStringLiteral("gestempelt.pdf"), dir.filePath(QStringLiteral("fehlt")));
        });
        QVERIFY(!gone.folder.isEmpty());
        QVERIFY(gone.folder != dir.filePath(QStringLiteral("fehlt")));
        QCOMPARE(gone.proposedName, QStringLiteral("gestempelt.pdf"));
    }
};

MARKWELL_TEST_MAIN(TestQtFileDialogs, QApplication)
#include "tst_qtfiledialogs.moc"
