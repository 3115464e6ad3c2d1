// SPDX-License-Identifier: GPL-3.0-or-later
// The inline form for a text stamp's fields.
#include "ui/FieldForm.h"

#include "library/StampFields.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "ui/Appearance.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace markwell {

// Builds one row: the bold title, the field area that takes the spare width, then the place and
// cancel buttons. Only ask() fills the fields and shows the form.
FieldForm::FieldForm(Workspace& workspace, QWidget* parent)
    : QFrame(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("fieldForm"));
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::AlternateBase);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    m_title = new QLabel(this);
    m_title->setFont(uiFont(13, QFont::DemiBold));
    row->addWidget(m_title);
    m_fields = new QWidget(this);
    auto* fields = new QHBoxLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_fields, 1);
    m_place = new QPushButton(QStringLiteral("Einfügen"), this);
    m_place->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    connect(m_place, &QPushButton::clicked, this, &FieldForm::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &FieldForm::cancel);
    row->addWidget(m_place);
    row->addWidget(cancelButton);
    // The form starts hidden, and confirm() does nothing while it is hidden, so an Enter or click
    // before ask() places nothing.
    hide();
}

void FieldForm::ask(const FieldRequest& request)
{
    m_request = request;
    // Deletes the labels and edits of the request shown before. m_edits and m_initials are reset
    // right after, so no pointer to a deleted edit is kept.
    qDeleteAll(m_fields->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_edits.clear();
    m_initials = nullptr;
    m_title->setText(QStringLiteral("„%1“ einfügen:").arg(request.stampName));
    auto* layout = static_cast<QHBoxLayout*>(m_fields->layout());
    // Each field is a label followed by an edit that takes the spare width. Enter in any edit
    // confirms the whole form.
    const auto addEdit = [&](const QString& label, const QString& value) {
        layout->addWidget(new QLabel(label, m_fields));
        auto* edit = new QLineEdit(value, m_fields);
        edit->setMinimumWidth(110);
        connect(edit, &QLineEdit::returnPressed, this, &FieldForm::confirm);
        layout->addWidget(edit, 1);
        return edit;
    };
    // Free fields start with their last values. A name with no last value gets an empty string
    // from value().
    for (const QString& name : request.free)
        m_edits.append({ name, addEdit(name + QLatin1Char(':'), request.lastValues.value(name)) });
    if (request.askInitials)
        m_initials = addEdit(QStringLiteral("Ihr Kürzel (einmalig):"), {});
    show();
    // Focuses the first edit and selects its text, so typing replaces the offered value. With no
    // free fields and no initials, nothing takes focus.
    if (QList<QLineEdit*> all = edits(); !all.isEmpty()) {
        all.first()->setFocus();
        all.first()->selectAll();
    }
}

QList<QLineEdit*> FieldForm::edits() const
{
    QList<QLineEdit*> all;
    for (const auto& [name, edit] : m_edits)
        all.append(edit);
    if (m_initials)
        all.append(m_initials);
    return all;
}

void FieldForm::confirm()
{
    // This guard also stops a second Enter or click from placing the stamp twice, because the
    // first confirm hides the form.
    if (!isVisible())
        return;
    QHash<QString, QString> answers;
    for (const auto& [name, edit] : m_edits)
        answers.insert(name, edit->text().trimmed());
    // The initials are empty when they were not asked for. All values are trimmed before they are
    // placed.
    const QString initials = m_initials ? m_initials->text().trimmed() : QString();
    hide();
    // Without an open document the form still hides, and the typed answers are dropped.
    if (DocumentActions* document = m_workspace.document())
        document->placeTextStamp(m_request.presetID, answers, initials);
}

void FieldForm::cancel()
{
    hide();
    m_workspace.setStatusText(QStringLiteral("Einfügen abgebrochen."));
}

// Escape cancels; every other key goes on to QFrame.
void FieldForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace markwell
