// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's splash and guide groups.
#include "ui/InfoGroups.h"

#include "ui/Appearance.h"
#include "ui/Countdown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace markwell {

// Builds two rows, "Status" and "Dauer", each with its name on the left and a value pushed right
// by a stretch, then two wrapped notes.
SplashGroup::SplashGroup(bool enabled, double duration, const QString& settingsNote, QWidget* parent)
    : SidebarGroup(QStringLiteral("Speichern & Splash"), 12, parent)
{
    const QPalette palette = this->palette();
    auto* status = new QHBoxLayout;
    status->addWidget(textLabel(QStringLiteral("Status"), uiFont(12, QFont::Medium), primaryColor(palette), this));
    status->addStretch(1);
    // An active splash is shown in the primary colour and a disabled one in the secondary colour.
    m_status = textLabel(enabled ? QStringLiteral("Aktiv") : QStringLiteral("Deaktiviert"), uiFont(12, QFont::DemiBold),
        enabled ? primaryColor(palette) : secondaryColor(palette), this);
    status->addWidget(m_status);
    column()->addLayout(status);

    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(textLabel(QStringLiteral("Dauer"), uiFont(12, QFont::Medium), primaryColor(palette), this));
    durationRow->addStretch(1);
    m_duration = textLabel(splashDurationText(duration), uiFont(12, QFont::Medium), secondaryColor(palette), this);
    durationRow->addWidget(m_duration);
    column()->addLayout(durationRow);

    column()->addWidget(textLabel(QStringLiteral("Der Splash erscheint direkt nach Klick auf „Als neue PDF "
                                                 "speichern“. Er ist absichtlich nicht per Benutzeroberfläche "
                                                 "abschaltbar."),
        uiFont(11), secondaryColor(palette), this, true));
    column()->addWidget(textLabel(settingsNote, uiFont(11, QFont::Medium), secondaryColor(palette), this, true));
}

// Both getters return what their labels show, as set once in the constructor.
QString SplashGroup::statusText() const
{
    return m_status->text();
}

QString SplashGroup::durationText() const
{
    return m_duration->text();
}

GuideGroup::GuideGroup(QWidget* parent)
    : SidebarGroup(QStringLiteral("Bedienung"), 8, parent)
{
    // The steps are UTF-8 literals with umlauts, so each one goes through QString::fromUtf8. Each
    // becomes a wrapped label, in the order listed.
    for (const char* text :
        { "1. PDF öffnen", "2. Standardstempel oder eigene PNGs nutzen", "3. Bibliothekseintrag auswählen",
            "4. Stempel einfügen, dann ziehen oder skalieren", "5. Als neue PDF speichern" })
        column()->addWidget(textLabel(QString::fromUtf8(text), uiFont(12), QColor(), this, true));
}

} // namespace markwell
