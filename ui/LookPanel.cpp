// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's controls for the selected placement's look.
#include "ui/LookPanel.h"

#include "model/SelectedLook.h"
#include "ui/Appearance.h"
#include "ui/SidebarParts.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace markwell {

// Builds the opacity, blend and angle rows in a grid and sends each user change to the
// SelectedLook made from `workspace`. It listens to that object's stateChanged to mirror the state
// back. The final showState() fills the controls before any user input.
LookPanel::LookPanel(Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_look(new SelectedLook(workspace, this))
    , m_opacity(new QSlider(Qt::Horizontal, this))
    , m_opacityValue(new QLabel(this))
    , m_blend(new QComboBox(this))
    , m_angle(new QSpinBox(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const QColor secondary = secondaryColor(palette());
    const QFont font = uiFont(12, QFont::Medium);
    grid->addWidget(
        textLabel(QStringLiteral("Gewählter Stempel"), uiFont(12, QFont::DemiBold), QColor(), this), 0, 0, 1, 3);
    // Each row's label is the buddy of its control, so its mnemonic focuses the control. The
    // control's tooltip falls back to the title only when it has none. This is why the blend and
    // angle tooltips are set before addRow. Installing this panel as the event filter is what lets
    // eventFilter hold back the wheel.
    const auto addRow = [&](int row, const QString& title, QWidget* control) {
        QLabel* label = textLabel(title, font, secondary, this);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        control->setAccessibleName(title);
        control->setToolTip(control->toolTip().isEmpty() ? title : control->toolTip());
        control->installEventFilter(this);
    };

    // Reached with Tab; a click leaves the arrow keys with the page, as the
    // sidebar's buttons do. The angle box takes the focus: it is typed into.
    m_opacity->setFocusPolicy(Qt::TabFocus);
    m_blend->setFocusPolicy(Qt::TabFocus);
    m_opacity->setObjectName(QStringLiteral("lookOpacity"));
    // Opacity is in percent and bottoms out at 10. Arrow keys move it by 5 and Page Up/Down by 10.
    m_opacity->setRange(10, 100);
    m_opacity->setSingleStep(5);
    m_opacity->setPageStep(10);
    addRow(1, QStringLiteral("Deckkraft"), m_opacity);
    grid->addWidget(m_opacity, 1, 1);
    m_opacityValue->setFont(font);
    m_opacityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value label is kept at the width of its widest text, "100 %". This stops the slider from
    // resizing as the number's width changes.
    m_opacityValue->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("100 %")));
    grid->addWidget(m_opacityValue, 1, 2);

    m_blend->setObjectName(QStringLiteral("lookBlend"));
    // Each item's data is the StampBlend value as an int. showState finds the row by this data,
    // and the activated handler turns it back into a StampBlend.
    m_blend->addItem(QStringLiteral("Normal"), int(StampBlend::Normal));
    m_blend->addItem(QStringLiteral("Multiplizieren"), int(StampBlend::Multiply));
    m_blend->setToolTip(QStringLiteral("Multiplizieren färbt wie Stempelfarbe: Schrift darunter bleibt schwarz"));
    addRow(2, QStringLiteral("Mischmodus"), m_blend);
    grid->addWidget(m_blend, 2, 1, 1, 2);

    m_angle->setObjectName(QStringLiteral("lookAngle"));
    // With wrapping on, stepping up from 359 gives 0 and stepping down from 0 gives 359.
    m_angle->setRange(0, 359);
    m_angle->setWrapping(true);
    m_angle->setSuffix(QStringLiteral("°"));
    // A typed angle counts once it is confirmed, not digit by digit.
    m_angle->setKeyboardTracking(false);
    m_angle->setToolTip(QStringLiteral("Drehung im Uhrzeigersinn"));
    addRow(3, QStringLiteral("Drehung"), m_angle);
    grid->addWidget(m_angle, 3, 1, 1, 2);
    // Only the control column takes extra width; the label and value columns keep their natural
    // size.
    grid->setColumnStretch(1, 1);

    // Press and release bracket a drag on SelectedLook. Between them, valueChanged still delivers
    // every intermediate percent.
    connect(m_opacity, &QSlider::sliderPressed, m_look, &SelectedLook::beginOpacityDrag);
    connect(m_opacity, &QSlider::sliderReleased, m_look, &SelectedLook::endOpacityDrag);
    connect(m_opacity, &QSlider::valueChanged, this, [this](int percent) {
        m_opacityValue->setText(QStringLiteral("%1 %").arg(percent));
        m_look->setOpacityPercent(percent);
    });
    // activated fires only for a choice made by the user, so the setCurrentIndex calls in
    // showState never send a blend back.
    connect(m_blend, &QComboBox::activated, this,
        [this](int index) { m_look->setBlend(StampBlend(m_blend->itemData(index).toInt())); });
    connect(m_angle, &QSpinBox::valueChanged, m_look, &SelectedLook::setDegrees);
    // Any state change from SelectedLook, including a change of selection, repaints all controls
    // from state().
    connect(m_look, &SelectedLook::stateChanged, this, &LookPanel::showState);
    showState();
}

// The QSignalBlockers stop the value writes from reaching the connections above, so a state update
// never echoes back into SelectedLook. The value label is set after the block from the slider's
// value. During a drag it therefore shows the slider's own position rather than the state's.
void LookPanel::showState()
{
    const SelectedLook::State& state = m_look->state();
    {
        const QSignalBlocker blockOpacity(m_opacity);
        const QSignalBlocker blockBlend(m_blend);
        const QSignalBlocker blockAngle(m_angle);
        // A drag keeps its own position; the stamp follows it.
        if (!m_opacity->isSliderDown())
            m_opacity->setValue(state.opacityPercent);
        // If the state's blend is not among the items, findData gives -1 and the combo shows no
        // selection.
        m_blend->setCurrentIndex(m_blend->findData(int(state.blend)));
        m_angle->setValue(state.degrees);
    }
    m_opacityValue->setText(QStringLiteral("%1 %").arg(m_opacity->value()));
    for (QWidget* control : { static_cast<QWidget*>(m_opacity), static_cast<QWidget*>(m_blend),
             static_cast<QWidget*>(m_angle), static_cast<QWidget*>(m_opacityValue) })
        control->setEnabled(state.enabled);
}

// A wheel event over an unfocused control is stopped before the control sees it. Marking it
// ignored leaves it unaccepted, so Qt passes it on to the parent widgets, which scroll instead.
bool LookPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control && !control->hasFocus()) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace markwell
