// SPDX-License-Identifier: GPL-3.0-or-later
// "Textstempel entwerfen": one to four lines with size and weight, a frame,
// a colour, the fields to insert, and a live preview at the real size. Makes
// a new text stamp or changes an existing one; the outcome goes to the
// status line.
#pragma once

#include "library/TextStamp.h"

#include <QDialog>
#include <QList>
#include <QUuid>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace markwell {

class Workspace;

class TextStampDesigner : public QDialog {
    Q_OBJECT
public:
    // Opens on the active entry when it is a text stamp, else on a new one.
    explicit TextStampDesigner(Workspace& workspace, QWidget* parent = nullptr);

    // The stamp as the form describes it now (presetID unset).
    TextStampDefinition definition() const;
    QString stampName() const;
    // What keeps the stamp from being saved; empty when it can be.
    QString problem() const;

    // Shows `definition` (an existing stamp's when `presetID` is set).
    void load(const TextStampDefinition& definition, const QString& name, std::optional<QUuid> presetID);

    // The parts, for tests and the screenshot driver.
    QComboBox* stampChoice() const { return m_stampChoice; }
    QComboBox* templateChoice() const { return m_templateChoice; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* lineEdit(int index) const { return m_lines.at(index).text; }
    QDoubleSpinBox* sizeBox(int index) const { return m_lines.at(index).size; }
    QComboBox* weightBox(int index) const { return m_lines.at(index).weight; }
    QComboBox* frameBox() const { return m_frame; }
    QLineEdit* initialsEdit() const { return m_initials; }
    QLabel* preview() const { return m_preview; }
    QPushButton* saveButton() const { return m_save; }

    // Saves the stamp (new or changed) and closes; stays open on failure.
    void save();

private:
    struct LineRow {
        QLineEdit* text;
        QDoubleSpinBox* size;
        QComboBox* weight;
    };

    void chooseStamp(int index);
    void chooseTemplate(int index);
    void setColour(const QColor& colour);
    void insertField(const QString& field);
    void updatePreview();

    Workspace& m_workspace;
    std::optional<QUuid> m_editing;
    QColor m_colour;
    QComboBox* m_stampChoice;
    QComboBox* m_templateChoice;
    QLineEdit* m_name;
    QList<LineRow> m_lines;
    QLineEdit* m_lastLine = nullptr; // where "Feld einfügen" inserts
    QComboBox* m_frame;
    QList<QPushButton*> m_swatches;
    QPushButton* m_customColour;
    QComboBox* m_fields;
    QLineEdit* m_initials;
    QLabel* m_fieldList;
    QScrollArea* m_previewArea;
    QLabel* m_preview;
    QLabel* m_problem;
    QPushButton* m_save;
};

} // namespace markwell
