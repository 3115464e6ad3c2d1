// SPDX-License-Identifier: GPL-3.0-or-later
// The text stamp designer.
#include "ui/TextStampDesigner.h"

#include "library/BuiltinStamps.h"
#include "library/StampFields.h"
#include "library/StampLibrary.h"
#include "library/TextStampImage.h"
#include "library/TextStampStore.h"
#include "model/Workspace.h"
#include "ui/Appearance.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace markwell {

namespace {

// One starting point offered in the "Vorlage" box; `lines` goes to textstamp::fromLineText and
// `colour` then replaces the colour of the definition it returns.
struct Template {
    QString name;
    QString lines;
    QColor colour;
};

// Starting points, in the built-ins' look.
QList<Template> templates()
{
    return {
        { QStringLiteral("Eingang mit Nummer"), QStringLiteral("EINGEGANGEN|{Datum} {Uhrzeit} {Kürzel}|Nr. {Nr}"),
            builtin::red },
        { QStringLiteral("Eingegangen am"), QStringLiteral("EINGEGANGEN AM|{Datum}"), builtin::red },
        { QStringLiteral("Bezahlt am"), QStringLiteral("BEZAHLT AM|{Datum} {Kürzel}"), builtin::green },
        { QStringLiteral("Kontiert"), QStringLiteral("KONTIERT|Konto {Konto} · Kst. {Kostenstelle}|{Datum} {Kürzel}"),
            builtin::blue },
        { QStringLiteral("Seitenzahl"), QStringLiteral("Seite {Seite} von {Seiten}"), builtin::blue },
        { QStringLiteral("Geprüft"), QStringLiteral("GEPRÜFT|{Datum} {Kürzel}"), builtin::orange },
    };
}

// Combo index and enum value are the same number: load() sets the index from
// static_cast<int>(weight or frame), definition() casts it back, so these lists must follow the
// order of LineWeight and StampFrame.
const QStringList weightNames { QStringLiteral("Normal"), QStringLiteral("Fett"), QStringLiteral("Extrafett") };
const QStringList frameNames { QStringLiteral("Kein Rahmen"), QStringLiteral("Einfach"), QStringLiteral("Doppelt"),
    QStringLiteral("Abgerundet") };

// Date and number are offered with a format example; every other known field as its bare name in
// braces.
QString fieldExample(const QString& name)
{
    if (name == field::date)
        return QStringLiteral("{Datum}");
    if (name == field::number)
        return QStringLiteral("{Nr:JJJJ-#####}");
    return QLatin1Char('{') + name + QLatin1Char('}');
}

void paintSwatch(QPushButton* button, const QColor& colour, bool chosen)
{
    // The chosen swatch gets a 3 px highlight border, the others a 1 px border in their own colour
    // darkened to 130 %.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: 4px; }")
                              .arg(colour.name(), chosen ? QStringLiteral("3") : QStringLiteral("1"),
                                  chosen ? QStringLiteral("palette(highlight)") : colour.darker(130).name()));
}

} // namespace

TextStampDesigner::TextStampDesigner(Workspace& workspace, QWidget* parent)
    : QDialog(parent)
    , m_workspace(workspace)
{
    setWindowTitle(QStringLiteral("Textstempel entwerfen"));
    auto* column = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    m_stampChoice = new QComboBox(this);
    m_stampChoice->addItem(QStringLiteral("Neuer Textstempel"));
    // Only definitions whose preset the library still has get an entry; item data is the preset
    // ID, while entry 0 ("Neuer Textstempel") has none.
    for (const TextStampDefinition& definition : workspace.textStamps().store().definitions()) {
        if (const std::optional<StampPreset> preset = workspace.stampLibrary().preset(definition.presetID))
            m_stampChoice->addItem(preset->displayName(), definition.presetID);
    }
    form->addRow(QStringLiteral("Stempel:"), m_stampChoice);
    m_templateChoice = new QComboBox(this);
    for (const Template& entry : templates())
        m_templateChoice->addItem(entry.name);
    form->addRow(QStringLiteral("Vorlage:"), m_templateChoice);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name in der Bibliothek"));
    form->addRow(QStringLiteral("Name:"), m_name);
    // The name takes part in problem(), so typing it must refresh the save button and message.
    connect(m_name, &QLineEdit::textChanged, this, &TextStampDesigner::updatePreview);
    column->addLayout(form);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Text"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Größe (pt)"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Schrift"), this), 0, 3);
    for (int i = 0; i < TextStampDefinition::maxLines; ++i) {
        LineRow row { new QLineEdit(this), new QDoubleSpinBox(this), new QComboBox(this) };
        row.text->setMinimumWidth(320);
        row.text->setPlaceholderText(
            i == 0 ? QStringLiteral("z. B. EINGEGANGEN") : QStringLiteral("(leer: keine Zeile)"));
        row.size->setRange(TextStampDefinition::minSize, TextStampDefinition::maxSize);
        row.size->setDecimals(1);
        row.size->setSingleStep(1);
        row.weight->addItems(weightNames);
        grid->addWidget(new QLabel(QStringLiteral("Zeile %1").arg(i + 1), this), i + 1, 0);
        grid->addWidget(row.text, i + 1, 1);
        grid->addWidget(row.size, i + 1, 2);
        grid->addWidget(row.weight, i + 1, 3);
        connect(row.text, &QLineEdit::textChanged, this, &TextStampDesigner::updatePreview);
        connect(row.size, &QDoubleSpinBox::valueChanged, this, &TextStampDesigner::updatePreview);
        connect(row.weight, &QComboBox::currentIndexChanged, this, &TextStampDesigner::updatePreview);
        QLineEdit* edit = row.text;
        // Remembers the line whose cursor last moved, so a field chosen from the combo box goes
        // there although the focus has left the line.
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this, edit] { m_lastLine = edit; });
        m_lines.append(row);
    }
    // Until a cursor moves, fields go into the first line.
    m_lastLine = m_lines.first().text;
    column->addLayout(grid);

    auto* fieldRow = new QHBoxLayout;
    m_fields = new QComboBox(this);
    m_fields->addItem(QStringLiteral("Feld einfügen …"));
    for (const QString& name : field::knownNames())
        m_fields->addItem(fieldExample(name), fieldExample(name));
    m_fields->addItem(QStringLiteral("{Konto}"), QStringLiteral("{Konto}"));
    m_fields->addItem(QStringLiteral("{Kostenstelle}"), QStringLiteral("{Kostenstelle}"));
    m_fields->addItem(QStringLiteral("{Betrag}"), QStringLiteral("{Betrag}"));
    // Index 0 is the prompt; resetting to it after every choice lets the same field be inserted
    // again.
    connect(m_fields, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            insertField(m_fields->itemData(index).toString());
        m_fields->setCurrentIndex(0);
    });
    fieldRow->addWidget(m_fields);
    fieldRow->addWidget(new QLabel(QStringLiteral("Ihr Kürzel:"), this));
    // Prefilled from the store; save() writes the edited value back.
    m_initials = new QLineEdit(workspace.textStamps().store().initials(), this);
    m_initials->setMaximumWidth(80);
    connect(m_initials, &QLineEdit::textChanged, this, &TextStampDesigner::updatePreview);
    fieldRow->addWidget(m_initials);
    fieldRow->addStretch(1);
    column->addLayout(fieldRow);
    m_fieldList = new QLabel(this);
    m_fieldList->setWordWrap(true);
    m_fieldList->setFont(uiFont(11));
    QPalette dim = m_fieldList->palette();
    dim.setColor(QPalette::WindowText, secondaryColor(palette()));
    m_fieldList->setPalette(dim);
    column->addWidget(m_fieldList);

    auto* look = new QHBoxLayout;
    look->addWidget(new QLabel(QStringLiteral("Rahmen:"), this));
    m_frame = new QComboBox(this);
    m_frame->addItems(frameNames);
    connect(m_frame, &QComboBox::currentIndexChanged, this, &TextStampDesigner::updatePreview);
    look->addWidget(m_frame);
    look->addSpacing(16);
    look->addWidget(new QLabel(QStringLiteral("Farbe:"), this));
    // One swatch per palette colour, in palette order; setColour() relies on that order to mark
    // the chosen one.
    for (const QColor& colour : textstamp::palette()) {
        auto* swatch = new QPushButton(this);
        swatch->setFixedSize(24, 24);
        swatch->setToolTip(colour.name());
        connect(swatch, &QPushButton::clicked, this, [this, colour] { setColour(colour); });
        look->addWidget(swatch);
        m_swatches.append(swatch);
    }
    m_customColour = new QPushButton(QStringLiteral("Andere …"), this);
    connect(m_customColour, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(m_colour, this, QStringLiteral("Stempelfarbe"));
        // A cancelled colour dialog returns an invalid colour, which leaves the colour as it was.
        if (chosen.isValid())
            setColour(chosen);
    });
    look->addWidget(m_customColour);
    look->addStretch(1);
    column->addLayout(look);

    column->addWidget(new QLabel(QStringLiteral("Vorschau in wirklicher Größe:"), this));
    m_previewArea = new QScrollArea(this);
    m_previewArea->setMinimumHeight(140);
    m_previewArea->setAlignment(Qt::AlignCenter);
    m_preview = new QLabel;
    m_preview->setAlignment(Qt::AlignCenter);
    // The parentless label is handed to the scroll area, which then owns it.
    m_previewArea->setWidget(m_preview);
    m_previewArea->setWidgetResizable(true);
    m_previewArea->setBackgroundRole(QPalette::Base);
    column->addWidget(m_previewArea, 1);

    m_problem = new QLabel(this);
    column->addWidget(m_problem);
    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("Speichern"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    // Save calls save() rather than accept(), so a failed save keeps the dialog open.
    connect(m_save, &QPushButton::clicked, this, &TextStampDesigner::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // Connected only after the combo boxes are filled, so adding their items cannot run
    // chooseStamp() or chooseTemplate() on a half-built form.
    connect(m_stampChoice, &QComboBox::currentIndexChanged, this, &TextStampDesigner::chooseStamp);
    connect(m_templateChoice, &QComboBox::currentIndexChanged, this, &TextStampDesigner::chooseTemplate);
    // A preview showing the time keeps it current.
    connect(&workspace.textStamps().store(), &TextStampStore::minuteChanged, this, &TextStampDesigner::updatePreview);

    // The active entry when it is a text stamp: "edit" is what the user wants.
    const std::optional<StampPreset> active = workspace.stampLibrary().selectedPreset();
    // findData() finds only text-stamp entries, so any other active preset gives -1 and the form
    // starts from the first template; setting a positive index runs chooseStamp() through the
    // signal.
    const int activeIndex = active ? m_stampChoice->findData(active->id()) : -1;
    if (activeIndex > 0)
        m_stampChoice->setCurrentIndex(activeIndex);
    else
        chooseTemplate(0);
}

void TextStampDesigner::load(const TextStampDefinition& definition, const QString& name, std::optional<QUuid> presetID)
{
    // Each setText below fires updatePreview(); setColour() at the end refreshes once more with
    // everything loaded.
    m_editing = presetID;
    m_name->setText(name);
    for (int i = 0; i < m_lines.size(); ++i) {
        const LineRow& row = m_lines[i];
        const bool present = i < definition.lines.size();
        // Rows past the definition's lines are cleared to an empty 12 pt bold line, so a shorter
        // stamp leaves nothing behind from the previous one.
        const TextStampLine line = present ? definition.lines[i] : TextStampLine { {}, 12, LineWeight::Bold };
        row.text->setText(line.text);
        row.size->setValue(line.size);
        row.weight->setCurrentIndex(static_cast<int>(line.weight));
    }
    m_frame->setCurrentIndex(static_cast<int>(definition.frame));
    // Templates only seed a new stamp, so the box is off while an existing one is edited.
    m_templateChoice->setEnabled(!presetID);
    setColour(definition.colour);
}

void TextStampDesigner::chooseStamp(int index)
{
    // Back on "Neuer Textstempel", the form is rebuilt from the template currently chosen.
    if (index <= 0) {
        chooseTemplate(m_templateChoice->currentIndex());
        return;
    }
    const QUuid id = m_stampChoice->itemData(index).toUuid();
    const std::optional<TextStampDefinition> definition = m_workspace.textStamps().store().definition(id);
    // A preset whose definition the store no longer has leaves the form as it was.
    if (definition)
        load(*definition, m_stampChoice->itemText(index), id);
}

void TextStampDesigner::chooseTemplate(int index)
{
    // Ignored while an existing stamp is chosen, and for -1 (an emptied box).
    if (m_stampChoice->currentIndex() > 0 || index < 0)
        return;
    // value() yields an empty Template for an index out of range.
    const Template chosen = templates().value(index);
    TextStampDefinition definition = textstamp::fromLineText(chosen.lines);
    definition.colour = chosen.colour;
    load(definition, chosen.name, std::nullopt);
}

void TextStampDesigner::setColour(const QColor& colour)
{
    m_colour = colour;
    const QList<QColor> palette = textstamp::palette();
    for (int i = 0; i < m_swatches.size(); ++i)
        paintSwatch(m_swatches[i], palette[i], palette[i] == colour);
    updatePreview();
}

void TextStampDesigner::insertField(const QString& field)
{
    m_lastLine->insert(field);
    m_lastLine->setFocus();
}

TextStampDefinition TextStampDesigner::definition() const
{
    TextStampDefinition definition;
    // An index of -1 (nothing chosen) becomes the first entry.
    definition.frame = static_cast<StampFrame>(std::max(0, m_frame->currentIndex()));
    definition.colour = m_colour;
    // Empty lines after the last text are no lines; those between stay as space.
    int last = -1;
    for (int i = 0; i < m_lines.size(); ++i)
        if (!m_lines[i].text->text().trimmed().isEmpty())
            last = i;
    for (int i = 0; i <= last; ++i) {
        const LineRow& row = m_lines[i];
        definition.lines.append(
            { row.text->text(), row.size->value(), static_cast<LineWeight>(std::max(0, row.weight->currentIndex())) });
    }
    return definition;
}

QString TextStampDesigner::stampName() const
{
    return m_name->text().trimmed();
}

QString TextStampDesigner::problem() const
{
    // The missing name is reported before any problem of the definition itself.
    if (stampName().isEmpty())
        return QStringLiteral("Bitte einen Namen angeben.");
    return textstamp::problem(definition());
}

void TextStampDesigner::updatePreview()
{
    const TextStampDefinition current = definition();
    QStringList texts;
    for (const TextStampLine& line : current.lines)
        texts << line.text;
    const FieldUse use = fieldUse(texts);
    QStringList listed;
    for (const QString& name : field::knownNames())
        listed << QLatin1Char('{') + name + QLatin1Char('}');
    m_fieldList->setText(
        QStringLiteral("Felder: %1. Formate: {Datum:T.M.JJ}, {Uhrzeit:HH:MM:SS}, {Nr:JJ/####}. "
                       "Eigene Felder wie {Konto} werden beim Einfügen abgefragt%2.")
            .arg(listed.join(QStringLiteral(" ")),
                use.free.isEmpty() ? QString()
                                   : QStringLiteral(" (hier: %1)").arg(use.free.join(QStringLiteral(", ")))));

    // save() checks problem() again, as it can also be called without the button.
    const QString problem = this->problem();
    m_problem->setText(problem);
    m_save->setEnabled(problem.isEmpty());
    // Only a faulty definition clears the preview; a missing name still leaves it shown.
    if (!textstamp::problem(current).isEmpty()) {
        m_preview->setPixmap({});
        return;
    }
    // Real size: points at the screen's logical resolution, drawn for its pixel density.
    const qreal ratio = devicePixelRatioF();
    // At 96 logical dpi and a ratio of 2, 96 / 72 × 2 ≈ 2.67 device pixels per point, so a 12 pt
    // line is about 32 device pixels, shown as 16 logical ones.
    const double pixelsPerPoint = logicalDpiX() / 72.0 * ratio;
    // Filled with the store's current time, the initials as typed (not yet saved) and the field
    // values last entered.
    const QStringList lines = TextStampStore::previewLines(current, m_workspace.textStamps().store().now(),
        m_initials->text().trimmed(), m_workspace.textStamps().store().lastFieldValues());
    QImage image = renderTextStamp(current, lines, pixelsPerPoint);
    image.setDevicePixelRatio(ratio);
    m_preview->setPixmap(QPixmap::fromImage(image));
}

void TextStampDesigner::save()
{
    if (!problem().isEmpty())
        return;
    TextStampStore& store = m_workspace.textStamps().store();
    // The initials are stored before the stamp, so they persist even when update or create fails.
    store.setInitials(m_initials->text().trimmed());
    const QString name = stampName();
    if (m_editing) {
        // An existing stamp keeps its preset ID; on failure the reason shows both in the dialog
        // and on the status line, and the dialog stays open.
        if (const Result<void> updated = store.update(*m_editing, name, definition()); !updated) {
            m_problem->setText(updated.error().description());
            m_workspace.setStatusText(
                QStringLiteral("Textstempel konnte nicht gespeichert werden: ") + updated.error().description());
            return;
        }
        m_workspace.setStatusText(QStringLiteral("Textstempel geändert: ") + name);
    } else {
        const Result<StampPreset> created = store.create(name, definition());
        if (!created) {
            m_problem->setText(created.error().description());
            m_workspace.setStatusText(
                QStringLiteral("Textstempel konnte nicht gespeichert werden: ") + created.error().description());
            return;
        }
        m_workspace.setStatusText(QStringLiteral("Textstempel angelegt: ") + name);
    }
    // Reached only after the store has taken the stamp.
    accept();
}

} // namespace markwell
