// SPDX-License-Identifier: GPL-3.0-or-later
// The small form above the page that asks a text stamp's free fields (the
// last values offered) and, the first time, the user's initials, before
// the stamp is placed. Enter places it, Escape drops it.
#pragma once

#include "model/TextStampPlacing.h"

#include <QFrame>
#include <QList>
#include <QPair>

class QLabel;
class QLineEdit;
class QPushButton;
class QFormLayout;

namespace markwell {

class Workspace;

class FieldForm : public QFrame {
    Q_OBJECT
public:
    explicit FieldForm(Workspace& workspace, QWidget* parent = nullptr);

    // Shows the form for `request`, replacing one shown before.
    void ask(const FieldRequest& request);
    // Places the stamp with what was typed, and hides the form.
    void confirm();
    void cancel();

    // The edits in order (free fields, then the initials when asked), for tests.
    QList<QLineEdit*> edits() const;
    QPushButton* placeButton() const { return m_place; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Workspace& m_workspace;
    FieldRequest m_request;
    QLabel* m_title;
    QWidget* m_fields;
    QList<QPair<QString, QLineEdit*>> m_edits;
    QLineEdit* m_initials = nullptr;
    QPushButton* m_place;
};

} // namespace markwell
