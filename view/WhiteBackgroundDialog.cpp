// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog for removing a picture's white background.
#include "view/WhiteBackgroundDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace markwell {

namespace {

// Longest side of the preview image; larger pictures are scaled down to fit it, and the preview
// label's minimum size is half of it.
constexpr int kPreviewSide = 320;

QSlider* levelSlider(int value, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // Both sliders share this range; a page step of 8 splits it into 16 steps.
    slider->setRange(0, 128);
    slider->setValue(value);
    slider->setPageStep(8);
    return slider;
}

// A checkerboard shows what turned transparent.
QImage onCheckerboard(const QImage& image)
{
    // The RGB32 board has no alpha, so whatever turned transparent shows the pattern underneath.
    QImage board(image.size(), QImage::Format_RGB32);
    QPainter painter(&board);
    const int cell = 8;
    for (int y = 0; y < board.height(); y += cell)
        for (int x = 0; x < board.width(); x += cell)
            painter.fillRect(x, y, cell, cell, ((x + y) / cell) % 2 ? QColor(204, 204, 204) : QColor(255, 255, 255));
    painter.drawImage(0, 0, image);
    return board;
}

} // namespace

// A 640×480 picture becomes 320×240 for m_small, while a 200×100 picture stays as it is, so each
// preview update works on at most 320 pixels a side.
WhiteBackgroundDialog::WhiteBackgroundDialog(const QImage& image, bool forImport, QWidget* parent)
    : QDialog(parent)
    , m_small(image.width() > kPreviewSide || image.height() > kPreviewSide
              ? image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
              : image)
{
    setWindowTitle(QStringLiteral("Weißen Hintergrund entfernen"));
    auto* layout = new QVBoxLayout(this);
    m_remove = new QCheckBox(QStringLiteral("Weißen Hintergrund entfernen"), this);
    // Starts checked, and when hidden it cannot be unchecked, so removal() returns settings
    // whenever the dialog is not for an import.
    m_remove->setChecked(true);
    // From an entry the dialog exists only for the removal.
    m_remove->setVisible(forImport);
    layout->addWidget(m_remove);

    m_previewLabel = new QLabel(this);
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setMinimumSize(kPreviewSide / 2, kPreviewSide / 2);
    layout->addWidget(m_previewLabel, 1);

    // The sliders start at a default WhiteRemoval's values, so accepting without touching them
    // yields those defaults.
    const WhiteRemoval defaults;
    auto* form = new QFormLayout;
    m_tolerance = levelSlider(defaults.tolerance, this);
    m_tolerance->setAccessibleName(QStringLiteral("Toleranz"));
    m_softness = levelSlider(defaults.softness, this);
    m_softness->setAccessibleName(QStringLiteral("Weiche Kanten"));
    form->addRow(QStringLiteral("&Toleranz:"), m_tolerance);
    form->addRow(QStringLiteral("&Weiche Kanten:"), m_softness);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(forImport ? QStringLiteral("Importieren") : QStringLiteral("Neuer Eintrag"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Disabling the sliders keeps their values, so turning removal back on restores the previous
    // settings.
    connect(m_remove, &QCheckBox::toggled, this, [this](bool on) {
        m_tolerance->setEnabled(on);
        m_softness->setEnabled(on);
        updatePreview();
    });
    // Connected only after both sliders exist, because updatePreview reads both of them through
    // removal().
    connect(m_tolerance, &QSlider::valueChanged, this, &WhiteBackgroundDialog::updatePreview);
    connect(m_softness, &QSlider::valueChanged, this, &WhiteBackgroundDialog::updatePreview);
    // Draws the first preview, since no signal has fired yet.
    updatePreview();
}

std::optional<WhiteRemoval> WhiteBackgroundDialog::removal() const
{
    if (!m_remove->isChecked())
        return std::nullopt;
    return WhiteRemoval { m_tolerance->value(), m_softness->value() };
}

void WhiteBackgroundDialog::updatePreview()
{
    const std::optional<WhiteRemoval> wanted = removal();
    // Without removal, the reduced picture is shown on the checkerboard unchanged.
    m_preview = onCheckerboard(wanted ? removeWhiteBackground(m_small, *wanted) : m_small);
    m_previewLabel->setPixmap(QPixmap::fromImage(m_preview));
}

} // namespace markwell
