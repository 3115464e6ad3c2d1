// SPDX-License-Identifier: GPL-3.0-or-later
// Asks for the pages a stamp is copied onto, checking the list as it is typed.
#pragma once

#include <QDialog>
#include <QList>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace markwell {

class PageListDialog : public QDialog {
    Q_OBJECT
public:
    // For a document of `pageCount` pages.
    explicit PageListDialog(qint64 pageCount, QWidget* parent = nullptr);

    QLineEdit* pageField() const { return m_field; }
    // What is wrong with the list as typed; empty while it is valid.
    QString problem() const;
    bool canAccept() const;
    // The zero-based pages of a valid list, else empty.
    std::optional<QList<qint64>> pages() const { return m_pages; }

    // Shows the dialog modally; the pages when the user confirmed.
    static std::optional<QList<qint64>> ask(qint64 pageCount, QWidget* parent);

private:
    void check();

    qint64 m_pageCount;
    QLineEdit* m_field;
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
    std::optional<QList<qint64>> m_pages;
};

} // namespace markwell
