// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's two groups of fixed texts: "Speichern & Splash" (the build's
// splash settings) and "Bedienung" (the short guide).
#pragma once

#include "ui/SidebarParts.h"

class QLabel;

namespace markwell {

class SplashGroup : public SidebarGroup {
    Q_OBJECT
public:
    // `settingsNote` is the second note, saying where the splash is set.
    SplashGroup(bool enabled, double duration, const QString& settingsNote, QWidget* parent = nullptr);

    QString statusText() const;
    QString durationText() const;

private:
    QLabel* m_status;
    QLabel* m_duration;
};

class GuideGroup : public SidebarGroup {
    Q_OBJECT
public:
    explicit GuideGroup(QWidget* parent = nullptr);
};

} // namespace markwell
