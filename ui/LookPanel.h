// SPDX-License-Identifier: GPL-3.0-or-later
// Controls for the selected placement's look: opacity, blend and angle.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace markwell {

class SelectedLook;
class Workspace;

// Shows SelectedLook's state and hands every change to it; disabled while
// no placement is selected. A wheel over a control that does not have the
// keyboard focus scrolls the sidebar instead of changing the stamp.
class LookPanel : public QWidget {
    Q_OBJECT
public:
    explicit LookPanel(Workspace& workspace, QWidget* parent = nullptr);

    QSlider* opacitySlider() const { return m_opacity; }
    QComboBox* blendBox() const { return m_blend; }
    QSpinBox* angleBox() const { return m_angle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();

    SelectedLook* m_look;
    QSlider* m_opacity;
    QLabel* m_opacityValue;
    QComboBox* m_blend;
    QSpinBox* m_angle;
};

} // namespace markwell
