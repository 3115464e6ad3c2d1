// SPDX-License-Identifier: GPL-3.0-or-later
// Transparent layer over the page view's viewport that holds the stamp views.
#pragma once

#include <QWidget>

namespace markwell {

// Lives as a child of the page view's viewport and always covers it, so its
// y-up coordinates are the page view's view space. It takes no mouse, wheel
// or key event itself: whatever no stamp view accepts propagates to the
// viewport beneath (Qt hands ignored input events to the parent widget), so
// clicks, wheel zoom and keys on empty parts reach the page view, and where
// stamps overlap the one raised last gets the click.
class EditorOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit EditorOverlayView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace markwell
