// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of the sidebar's groups.
#include "ui/SidebarParts.h"

#include "ui/Appearance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace markwell {

// Ampersands are doubled so the box shows them literally, e.g. "A & B" is passed as "A && B"; the
// property keeps the title as given.
SidebarGroup::SidebarGroup(const QString& title, int spacing, QWidget* parent)
    : QGroupBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent)
{
    setProperty("plainTitle", title);
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(spacing);
    // Children stay at the top when the box is taller than they need.
    m_column->setAlignment(Qt::AlignTop);
}

QWidget* sidebarRow(const QString& title, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QFont font = uiFont(12, QFont::Medium);
    auto* titleLabel = textLabel(title, font, secondaryColor(row->palette()), row);
    titleLabel->setObjectName(QStringLiteral("title"));
    layout->addWidget(titleLabel);
    // The stretch pushes the value to the right edge; both labels use the same font.
    layout->addStretch(1);
    auto* valueLabel = textLabel(value, font, QColor(), row);
    valueLabel->setObjectName(QStringLiteral("value"));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(valueLabel);
    return row;
}

RoundedBox::RoundedBox(double alpha, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_alpha(alpha)
    , m_radius(radius)
{
}

// This fills the whole widget with the rounded shape; Qt paints the children over it afterwards.
void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), m_radius, m_radius);
    painter.fillPath(path, blackAt(m_alpha));
}

} // namespace markwell
