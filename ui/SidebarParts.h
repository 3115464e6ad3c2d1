// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces every sidebar group is made of: the group box, its column, texts,
// the "title … value" row and a dimmed rounded box.
#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace markwell {

class StampPreset;

// Reads a library entry's picture for a sidebar group; absent when it
// cannot be read.
using ImageLoader = std::function<std::optional<QImage>(const StampPreset&)>;

// A group box whose title is shown as given ("&" is no mnemonic); the title
// is also its property "plainTitle".
class SidebarGroup : public QGroupBox {
    Q_OBJECT
public:
    SidebarGroup(const QString& title, int spacing, QWidget* parent = nullptr);
    QString plainTitle() const { return property("plainTitle").toString(); }
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column;
};

// "title … value": the title dimmed on the left, the value with even-width
// digits on the right. The value label is the child named "value".
QWidget* sidebarRow(const QString& title, const QString& value, QWidget* parent = nullptr);

// A rounded rectangle filled with black at `alpha`, holding its children.
class RoundedBox : public QWidget {
public:
    RoundedBox(double alpha, qreal radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_alpha;
    qreal m_radius;
};

} // namespace markwell
