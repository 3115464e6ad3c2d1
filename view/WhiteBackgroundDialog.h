// SPDX-License-Identifier: GPL-3.0-or-later
// The offer to remove a scanned stamp's white background: tolerance and
// soft edges with a live preview over a checkerboard.
#pragma once

#include "platform/WhiteBackground.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLabel;
class QSlider;

namespace markwell {

class WhiteBackgroundDialog : public QDialog {
    Q_OBJECT
public:
    // `forImport`: the picture is being imported and may also be kept as it
    // is; otherwise a new entry is made from an existing one.
    WhiteBackgroundDialog(const QImage& image, bool forImport, QWidget* parent = nullptr);

    // The settings when the removal is wanted, else empty.
    std::optional<WhiteRemoval> removal() const;

    // The preview as shown now (for tests).
    QImage preview() const { return m_preview; }
    QSlider* toleranceSlider() const { return m_tolerance; }
    QSlider* softnessSlider() const { return m_softness; }

private:
    void updatePreview();

    QImage m_small; // the picture reduced for the preview
    QImage m_preview;
    QCheckBox* m_remove = nullptr;
    QSlider* m_tolerance = nullptr;
    QSlider* m_softness = nullptr;
    QLabel* m_previewLabel = nullptr;
};

} // namespace markwell
