// SPDX-License-Identifier: GPL-3.0-or-later
// Sidebar group "Aktiver Stempel": the active entry's preview, name and
// buttons, or a placeholder with the import hint; below them the look of the
// placement selected on the page (LookPanel).
#pragma once

#include "library/StampPreset.h"
#include "ui/SidebarParts.h"

#include <QImage>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace markwell {

class Workspace;

// Rebuilt at most once per library operation: after every choice of an entry
// (its image is read again) and when the active entry's shown fields change.
class ActiveStampGroup : public SidebarGroup {
    Q_OBJECT
public:
    using ImageLoader = std::function<std::optional<QImage>(const StampPreset&)>;

    ActiveStampGroup(Workspace& workspace, ImageLoader loadImage, QWidget* parent = nullptr);

    // The buttons of the preview variant (null in the placeholder variant).
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* removeButton() const { return m_remove; }
    bool showsPreview() const { return m_insert != nullptr; }
    bool showsStandardLabel() const { return m_standardLabel != nullptr; }
    QString activeName() const;

private:
    void rebuild();
    void buildPreview(const StampPreset& preset, const QImage& image);
    void buildPlaceholder();

    Workspace& m_workspace;
    ImageLoader m_loadImage;
    std::optional<StampPreset> m_shown; // the entry the preview was built for
    QWidget* m_content = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_remove = nullptr;
    QWidget* m_standardLabel = nullptr;
    QLabel* m_name = nullptr;
    bool m_choiceChanged = false; // since the library's last operation ended
};

} // namespace markwell
