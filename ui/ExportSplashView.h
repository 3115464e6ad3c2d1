// SPDX-License-Identifier: GPL-3.0-or-later
// The full-window splash shown before the save dialog: a card with the
// program's icon, a credit block and a countdown bar with the seconds left.
#pragma once

#include "ui/CountdownBar.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace markwell {

// Purely a display: no controls, ignores input (but covers what is under
// it), never ends itself; the owner removes it.
class ExportSplashView : public QWidget {
    Q_OBJECT
public:
    // Milliseconds on a clock that never runs backwards.
    using Clock = std::function<qint64()>;

    // Refreshes at most 30 times a second while shown.
    static constexpr int refreshIntervalMs = 34;
    static constexpr int fadeDurationMs = 180;

    // `duration` in seconds, fixed for the view's life. The countdown starts
    // when the view is made and starts again at its first refresh on screen.
    explicit ExportSplashView(double duration, QWidget* parent = nullptr);
    ExportSplashView(double duration, Clock clock, QWidget* parent = nullptr);
    ~ExportSplashView() override;

    double duration() const { return m_duration; }
    CountdownBar* countdownBar() const { return m_bar; }
    QString remainingText() const;
    bool isRefreshing() const { return m_timer.isActive(); }
    QWidget* card() const { return m_card; }

    // One frame at the clock's current time.
    void refresh();

    // Shows the view with an ease-in-out fade. fadeOut() fades it and then
    // calls `done` (which usually deletes the view).
    void fadeIn();
    void fadeOut(std::function<void()> done);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildCard();
    void placeCard();
    QPixmap renderCardBackground() const;
    void animateOpacity(double from, double to, std::function<void()> done);

    double m_duration;
    Clock m_clock;
    qint64 m_startMs = 0;
    bool m_shownOnce = false;
    QTimer m_timer;
    QWidget* m_card = nullptr;
    QWidget* m_icon = nullptr;
    CountdownBar* m_bar = nullptr;
    QLabel* m_secondsLabel = nullptr;
    QPixmap m_background; // card, shadow and glows for the current size
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_animation = nullptr;
};

} // namespace markwell
