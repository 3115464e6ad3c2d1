// SPDX-License-Identifier: GPL-3.0-or-later
// Transparent layer over the page view's viewport that holds the stamp views.
#include "editor/EditorOverlayView.h"

#include "editor/InteractiveStampView.h"

namespace markwell {

EditorOverlayView::EditorOverlayView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void EditorOverlayView::resizeEvent(QResizeEvent*)
{
    // Stamp frames are kept with y up; a new height moves their y-down
    // geometry even when the frames stay.
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<InteractiveStampView*>(child))
            view->placeInParent();
    }
}

} // namespace markwell
