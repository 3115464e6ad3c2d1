// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageListDialog.h"

#include "document/PageList.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace markwell {

// The prompt uses the singular for a one-page document. Every edit re-runs check(). The accepted
// handler tests canAccept() again before closing. The first check() leaves an empty field with
// Übernehmen disabled and no message shown.
PageListDialog::PageListDialog(qint64 pageCount, QWidget* parent)
    : QDialog(parent)
    , m_pageCount(pageCount)
    , m_field(new QLineEdit(this))
    , m_problem(new QLabel(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(QStringLiteral("Auf Seiten übernehmen"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(pageCount == 1 ? QStringLiteral("Seiten (das Dokument hat eine Seite):")
                                             : QStringLiteral("Seiten (das Dokument hat %1 Seiten):").arg(pageCount),
        this);
    prompt->setBuddy(m_field);
    m_field->setPlaceholderText(QStringLiteral("z. B. 1-3, 7, 10-"));
    m_field->setClearButtonEnabled(true);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Übernehmen"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(prompt);
    layout->addWidget(m_field);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);
    setMinimumWidth(360);

    connect(m_field, &QLineEdit::textChanged, this, &PageListDialog::check);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (canAccept())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    check();
}

QString PageListDialog::problem() const
{
    return m_problem->text();
}

bool PageListDialog::canAccept() const
{
    return m_pages.has_value();
}

// parsePageList checks the text against the page count and yields either the page list or an
// error. m_pages holds the list only while the text is valid. The message is hidden when there is
// no error and also for a blank field, so a fresh dialog does not start with an error.
void PageListDialog::check()
{
    const auto parsed = parsePageList(m_field->text(), m_pageCount);
    m_pages = parsed ? std::optional(parsed.value()) : std::nullopt;
    // An empty field is not an error yet, just not done.
    m_problem->setText(parsed || m_field->text().trimmed().isEmpty() ? QString() : parsed.error().description());
    m_problem->setVisible(!m_problem->text().isEmpty());
    // Übernehmen is enabled exactly when the typed list is valid.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(canAccept());
}

// Returns nullopt when the dialog is cancelled or closed. On acceptance it returns the pages,
// which canAccept() made sure are set.
std::optional<QList<qint64>> PageListDialog::ask(qint64 pageCount, QWidget* parent)
{
    PageListDialog dialog(pageCount, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.pages();
}

} // namespace markwell
