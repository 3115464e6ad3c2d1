// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/QtFileDialogs.h"

#include "view/WhiteBackgroundDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace markwell {

namespace {

// The folder the last dialog of this run ended in; dialogs start there.
QString& lastFolder()
{
    // Initialised once, on first call, to the user's documents folder; the open and save dialogs
    // both start here, and run() moves it on after each accepted dialog.
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

// Runs a dialog modally and yields its first selected path; rejection, no selection or an empty
// path all give nullopt.
std::optional<QString> run(QFileDialog& dialog)
{
    // A cancelled dialog returns before lastFolder() is touched, so the next dialog opens where
    // the last successful one ended.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    // Stores the folder holding the chosen file, not the file itself, so the next dialog starts
    // beside it.
    lastFolder() = QFileInfo(path).absolutePath();
    return path;
}

} // namespace

std::optional<QString> QtFileDialogs::chooseFileToOpen(const QString& title, const QString& nameFilter)
{
    QFileDialog dialog(m_parent, title, lastFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter);
    dialog.setWindowModality(Qt::ApplicationModal);
    return run(dialog);
}

std::optional<QString> QtFileDialogs::chooseFileToSave(
    const QString& title, const QString& nameFilter, const QString& proposedName, const QString& folder)
{
    // A given folder wins only if it exists as a directory; an empty or vanished folder falls back
    // to the last folder.
    const bool folderThere = !folder.isEmpty() && QFileInfo(folder).isDir();
    QFileDialog dialog(m_parent, title, folderThere ? folder : lastFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter);
    // A typed name without a suffix gets ".pdf" appended by the dialog.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(proposedName);
    // Clearing this option keeps the dialog's own question before it overwrites an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setWindowModality(Qt::ApplicationModal);
    return run(dialog);
}

UnsavedWorkAnswer QtFileDialogs::askToSaveChanges(const QString& documentName)
{
    QMessageBox box(m_parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Ungespeicherte Stempel"));
    box.setText(QStringLiteral("Die Stempel auf „%1“ wurden seit dem letzten Speichern geändert.").arg(documentName));
    box.setInformativeText(QStringLiteral("Als neue PDF speichern, bevor sie verloren gehen?"));
    QPushButton* save = box.addButton(QStringLiteral("Speichern"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Verwerfen"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    // Enter picks Save and Escape picks Abbrechen, so the keyboard can never discard by accident.
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Any outcome other than the Save or Discard button, such as closing the box, falls through to
    // Cancel.
    if (box.clickedButton() == save)
        return UnsavedWorkAnswer::Save;
    if (box.clickedButton() == discard)
        return UnsavedWorkAnswer::Discard;
    return UnsavedWorkAnswer::Cancel;
}

std::optional<QString> QtFileDialogs::askPassword(const QString& documentName, bool wrongBefore)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(QStringLiteral("Kennwort"));
    // After a failed attempt the prompt gets an extra first line saying the password was wrong.
    dialog.setLabelText((wrongBefore ? QStringLiteral("Das Kennwort ist falsch.\n") : QString())
        + QStringLiteral("„%1“ ist mit einem Kennwort geschützt. Kennwort:").arg(documentName));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("Öffnen"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Only cancelling gives nullopt; accepting an empty field still returns an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<FileDialogs::WhiteRemovalChoice> QtFileDialogs::askWhiteRemoval(const QImage& image, bool forImport)
{
    WhiteBackgroundDialog dialog(image, forImport, m_parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The user's choice is reduced to the dialog's removal() result.
    return WhiteRemovalChoice { dialog.removal() };
}

} // namespace markwell
