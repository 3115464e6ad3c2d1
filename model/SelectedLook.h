// SPDX-License-Identifier: GPL-3.0-or-later
// The selected placement's look as the window's controls show and change it:
// opacity in whole percent, blend, angle in whole degrees.
#pragma once

#include "platform/StampLook.h"

#include <QObject>

namespace markwell {

class Workspace;

// Follows the selection and the placements; every change goes through the
// workspace, so it is one undo step. A slider drag (beginOpacityDrag() to
// endOpacityDrag()) is one step however many values it passes.
class SelectedLook : public QObject {
    Q_OBJECT
public:
    struct State {
        // A placement on the page shown is selected and no save is under way.
        bool enabled = false;
        int opacityPercent = 100; // 10 to 100
        StampBlend blend = StampBlend::Normal;
        int degrees = 0; // 0 to 359, clockwise as seen, rounded
        friend bool operator==(const State&, const State&) = default;
    };

    explicit SelectedLook(Workspace& workspace, QObject* parent = nullptr);

    const State& state() const { return m_state; }

    void beginOpacityDrag();
    void endOpacityDrag();
    // Each does nothing when the value is the one shown or nothing is selected.
    void setOpacityPercent(int percent);
    void setBlend(StampBlend blend);
    void setDegrees(int degrees);

signals:
    void stateChanged();

private:
    void update();

    Workspace& m_workspace;
    State m_state;
    quint64 m_dragGesture = 0; // 0: no drag under way
};

} // namespace markwell
