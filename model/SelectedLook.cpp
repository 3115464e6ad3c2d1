// SPDX-License-Identifier: GPL-3.0-or-later
// The selected placement's look for the window's controls.
#include "model/SelectedLook.h"

#include "model/DocumentActions.h"
#include "model/Workspace.h"

#include <cmath>

namespace markwell {

SelectedLook::SelectedLook(Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
{
    // Each signal that can change which placement is selected, its look, or whether the splash is
    // shown leads to the same recomputation.
    const PlacementModel& placements = workspace.placements();
    connect(&placements, &PlacementModel::selectedStampIDChanged, this, &SelectedLook::update);
    connect(&placements, &PlacementModel::currentPageIndexChanged, this, &SelectedLook::update);
    connect(&placements, &PlacementModel::stampChanged, this, &SelectedLook::update);
    connect(&placements, &PlacementModel::pageStampsChanged, this, &SelectedLook::update);
    connect(&placements, &PlacementModel::stampsReset, this, &SelectedLook::update);
    connect(&workspace, &Workspace::showExportSplashChanged, this, &SelectedLook::update);
    connect(&workspace, &Workspace::pdfDocumentChanged, this, &SelectedLook::update);
    // This fills m_state before any signal is connected to from outside, so state() is valid right
    // after construction.
    update();
}

void SelectedLook::update()
{
    // The state starts from the disabled default. With no selection, a selection that is not on
    // the current page, or the splash shown, the controls show 100, normal and 0.
    State state;
    const std::optional<QUuid>& id = m_workspace.selectedStampID();
    const StampItem* stamp = id ? m_workspace.placements().findStamp(m_workspace.currentPageIndex(), *id) : nullptr;
    if (stamp && !m_workspace.showExportSplash()) {
        state.enabled = true;
        // For example, an opacity of 0.456 becomes 46.
        state.opacityPercent = int(std::lround(clampedOpacity(stamp->look.opacity) * 100));
        state.blend = stamp->look.blend;
        // If the normalized angle rounds up to 360, for example 359.7, the % 360 keeps the shown
        // value at 0.
        state.degrees = int(std::lround(normalizedAngle(stamp->look.rotation))) % 360;
    }
    // The defaulted equality compares every field, so any single difference emits stateChanged.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void SelectedLook::beginOpacityDrag()
{
    // This id is passed with every opacity set until endOpacityDrag; outside a drag the value 0 is
    // passed.
    m_dragGesture = newStampGesture();
}

void SelectedLook::endOpacityDrag()
{
    m_dragGesture = 0;
}

void SelectedLook::setOpacityPercent(int percent)
{
    // The value is compared with the shown one, so a slider that echoes the state back after
    // update() does not issue a change. A percent of 46 is sent as 0.46.
    if (DocumentActions* document = m_workspace.document();
        document && m_state.enabled && percent != m_state.opacityPercent)
        document->setSelectedStampOpacity(percent / 100.0, m_dragGesture);
}

void SelectedLook::setBlend(StampBlend blend)
{
    if (DocumentActions* document = m_workspace.document(); document && m_state.enabled && blend != m_state.blend)
        document->setSelectedStampBlend(blend);
}

void SelectedLook::setDegrees(int degrees)
{
    if (DocumentActions* document = m_workspace.document(); document && m_state.enabled && degrees != m_state.degrees)
        document->setSelectedStampAngle(degrees);
}

} // namespace markwell
