// SPDX-License-Identifier: GPL-3.0-or-later
// One library entry in the sidebar: a compact row for the recent list and a
// card for the library grid. Both only show and report clicks.
#pragma once

#include "library/StampPreset.h"
#include "ui/PresetThumbnail.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace markwell {

class ElidedLabel;

// A row of the "Zuletzt verwendet" list.
class PresetRow : public QWidget {
    Q_OBJECT
public:
    PresetRow(StampPreset preset, std::optional<QImage> image, bool isSelected, std::function<void()> onSelect,
        std::function<void()> onInsert, QWidget* parent = nullptr);

    const StampPreset& preset() const { return m_preset; }
    // The same entry with changed fields: the texts follow, the image stays.
    void setPreset(const StampPreset& preset);
    bool isSelected() const { return m_selected; }
    // Only the highlight depends on it; nothing else is rebuilt.
    void setSelected(bool selected);

    QPushButton* insertButton() const { return m_insertButton; }
    PresetThumbnail* thumbnail() const { return m_thumbnail; }
    QString nameText() const;
    QString dateText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StampPreset m_preset;
    bool m_selected;
    bool m_pressed = false;
    std::function<void()> m_onSelect;
    std::function<void()> m_onInsert;
    PresetThumbnail* m_thumbnail;
    ElidedLabel* m_name;
    QLabel* m_date;
    QPushButton* m_insertButton;
};

// A card of the library grid.
class PresetTile : public QWidget {
    Q_OBJECT
public:
    PresetTile(StampPreset preset, std::optional<QImage> image, bool isSelected, std::function<void()> onSelect,
        std::function<void()> onInsert, std::function<void()> onDelete, QWidget* parent = nullptr);

    const StampPreset& preset() const { return m_preset; }
    // The same entry with changed fields: the texts follow, the image stays.
    void setPreset(const StampPreset& preset);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QPushButton* insertButton() const { return m_insertButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    PresetThumbnail* thumbnail() const { return m_thumbnail; }
    // Shown only for built-in entries.
    bool showsStandardMark() const;
    // The name as shown: at most two lines.
    QString nameText() const;

    // Height of a tile `width` wide for `preset`, without making one: the
    // grid lays out rows before it builds their tiles.
    static int heightFor(const StampPreset& preset, int width);

    // Renaming in place: an editor over the name, Enter or leaving it
    // commits, Escape cancels. A changed name goes to `onRename` after the
    // editor's event (the rename may rebuild this tile). Without a callback
    // there is no "Umbenennen" in the menu and startRename() does nothing.
    void setOnRename(std::function<void(const QString&)> onRename) { m_onRename = std::move(onRename); }
    // "Weißen Hintergrund entfernen …" in the menu, only for a picture
    // without transparency; runs after the menu's event.
    void setOnRemoveWhite(std::function<void()> onRemoveWhite) { m_onRemoveWhite = std::move(onRemoveWhite); }
    void startRename();
    // With a callback the menu offers "Bearbeiten …" (a text stamp opened
    // in its designer); it runs after the menu's event.
    void setOnEdit(std::function<void()> onEdit) { m_onEdit = std::move(onEdit); }
    // Adds entries of the caller's own to the menu, above "Entfernen"; they
    // run from their own actions' signals.
    void setMenuExtension(std::function<void(QMenu&)> extend) { m_extendMenu = std::move(extend); }
    // The open editor, or null.
    QLineEdit* renameEditor() const { return m_renameEditor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateName();
    void finishRename(bool commit);

    StampPreset m_preset;
    bool m_selected;
    bool m_pressed = false;
    std::function<void()> m_onSelect;
    std::function<void()> m_onInsert;
    std::function<void()> m_onDelete;
    std::function<void(const QString&)> m_onRename;
    std::function<void()> m_onRemoveWhite;
    bool m_opaquePicture = false;
    std::function<void()> m_onEdit;
    std::function<void(QMenu&)> m_extendMenu;
    QLineEdit* m_renameEditor = nullptr;
    PresetThumbnail* m_thumbnail;
    QLabel* m_name;
    QLabel* m_standard = nullptr;
    QPushButton* m_insertButton;
    QPushButton* m_deleteButton;
};

// "12. März 2026" in German, "Mar 12, 2026"-style elsewhere: day,
// abbreviated month name and year of the user's locale, no time.
QString abbreviatedDateText(const QDateTime& at, const QLocale& locale);

// The entry's name cut to `lines` lines of `width` with `font`, the last one
// ending in "…" when something was cut.
QString wrappedName(const QString& name, const QFont& font, int width, int lines);

} // namespace markwell
