// SPDX-License-Identifier: GPL-3.0-or-later
// The export splash's countdown: a capsule filled as far as time is left.
#pragma once

#include <QWidget>

namespace markwell {

// Draws `progress` (clamped to 0…1) as a filled capsule with a knob at its end.
class CountdownBar : public QWidget {
    Q_OBJECT
public:
    explicit CountdownBar(QWidget* parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);
    // The knob is drawn while anything is left.
    bool isKnobVisible() const { return m_progress > 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 1.0;
};

} // namespace markwell
