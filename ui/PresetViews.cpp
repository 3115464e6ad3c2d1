// SPDX-License-Identifier: GPL-3.0-or-later
// One library entry in the sidebar: row and tile.
#include "ui/PresetViews.h"

#include "platform/WhiteBackground.h"

#include "ui/Appearance.h"
#include "ui/ElidedLabel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace markwell {

namespace {

// heightFor adds up these same pieces that the constructor lays out, so a tile given heightFor's
// height fits its content; change them together.
constexpr int tileInset = 10;
constexpr int tileImageHeight = 100; // 84 plus 8 above and below
constexpr int tileSpacing = 8;
constexpr int tileNameSpacing = 3;
constexpr int smallButtonHeight = 24;
// The same radii bound the hit tests in insideRounded, so presses on the cut-off corners are
// ignored.
constexpr qreal rowRadius = 12;
constexpr qreal tileRadius = 14;

QFont nameFont()
{
    return uiFont(12, QFont::DemiBold);
}

QFont standardFont()
{
    return uiFont(10, QFont::Medium);
}

// QLabel draws its text in WindowText, so only that role is changed.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(uiFont(11));
    // Fixed at smallButtonHeight, the figure heightFor counts for the tile's button row.
    button->setFixedHeight(smallButtonHeight);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::TabFocus); // a click leaves the keys with the page
    return button;
}

// The filled, accent-coloured style of a main action.
void makeProminent(QPushButton* button)
{
    const QPalette palette = button->palette();
    const QColor accent = accentColor(palette);
    // The style sheet replaces the native look; the pressed state uses the accent darkened by the
    // factor 120.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px;"
                       " padding: 0 10px; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(accent.name(), palette.color(QPalette::HighlightedText).name(), accent.darker(120).name()));
}

// True only inside the rounded outline, so a point in a cut-off corner counts as outside the
// widget.
bool insideRounded(const QWidget* widget, const QPointF& point, qreal radius)
{
    return roundedPath(widget->rect(), radius).contains(point);
}

// An empty std::function converts to false, so a missing callback is simply not called.
void call(const std::function<void()>& callback)
{
    // A copy: the callback may rebuild the sidebar and so end this view.
    if (auto copy = callback)
        copy();
}

} // namespace

QString abbreviatedDateText(const QDateTime& at, const QLocale& locale)
{
    // The locale's long date without the weekday and with the short month
    // name: "d. MMM yyyy" in German, "MMM d, yyyy" in US English.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the four-letter day pattern together with a following comma, Arabic comma or
    // whitespace.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,،]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Trims the separators left at either end: "dddd, d. MMMM yyyy" becomes "d. MMM yyyy" after
    // the two steps above and this one.
    static const QRegularExpression edges(QStringLiteral("^[\\s,]+|[\\s,]+$"));
    format.remove(edges);
    // Converted to local time first, so the day shown is the user's day, not the stored one.
    return locale.toString(at.toLocalTime().date(), format);
}

// Lays out `name` at `width` and keeps at most `lines` lines; if text remains, the last kept line
// is replaced by all the rest of the name, elided.
QString wrappedName(const QString& name, const QFont& font, int width, int lines)
{
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int lastStart = 0;
    bool cut = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // A line past the limit is still created, only to learn that text remains; with `lines` 0
        // the first line sets cut while nothing is kept, and the result is empty.
        if (shown.size() == lines) {
            cut = true;
            break;
        }
        // Start of the last kept line, from where the elided rest begins.
        lastStart = line.textStart();
        shown.append(name.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (cut && !shown.isEmpty()) {
        // The rest of the text goes into the last line, cut with an ellipsis.
        shown.last() = QFontMetrics(font).elidedText(name.mid(lastStart).simplified(), Qt::ElideRight, width);
    }
    // Trims the spaces left at word breaks.
    for (QString& line : shown)
        line = line.trimmed();
    return shown.join(QLatin1Char('\n'));
}

// --- PresetRow ------------------------------------------------------------------------

PresetRow::PresetRow(StampPreset preset, std::optional<QImage> image, bool isSelected, std::function<void()> onSelect,
    std::function<void()> onInsert, QWidget* parent)
    : QWidget(parent)
    , m_preset(std::move(preset))
    , m_selected(isSelected)
    , m_onSelect(std::move(onSelect))
    , m_onInsert(std::move(onInsert))
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    // The 8-pixel margins around the 56-pixel thumbnail give the fixed height of 56 + 16 set
    // below.
    row->setContentsMargins(8, 8, 8, 8);

    m_thumbnail = new PresetThumbnail(image, 6, 10, 18, 0.06, this);
    m_thumbnail->setFixedSize(56, 56);
    row->addWidget(m_thumbnail, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // Stretches above and below centre the name and date vertically beside the thumbnail.
    column->addStretch(1);
    auto* name = new ElidedLabel(this);
    name->setFont(nameFont());
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setText(m_preset.displayName());
    // Ignored width keeps a long name from widening the row; the label takes the width the layout
    // gives it.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Like the date and the thumbnail, the name lets presses reach the row's own handlers.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(name);
    m_date = new QLabel(abbreviatedDateText(m_preset.createdAt(), QLocale()), this);
    m_date->setFont(uiFont(11));
    setTextColor(m_date, secondaryColor(palette()));
    m_date->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_date);
    column->addStretch(1);
    row->addLayout(column, 1);
    m_name = name;

    m_insertButton = smallButton(QStringLiteral("+"), this);
    m_insertButton->setFixedWidth(30);
    m_insertButton->setToolTip(QStringLiteral("Einfügen"));
    connect(m_insertButton, &QPushButton::clicked, this, [this] { call(m_onInsert); });
    row->addWidget(m_insertButton, 0, Qt::AlignVCenter);

    setFixedHeight(56 + 16);
}

QString PresetRow::nameText() const
{
    return m_name->text();
}

QString PresetRow::dateText() const
{
    return m_date->text();
}

void PresetRow::setPreset(const StampPreset& preset)
{
    // Only the texts change; the thumbnail keeps its picture.
    m_preset = preset;
    m_name->setText(m_preset.displayName());
    m_date->setText(abbreviatedDateText(m_preset.createdAt(), QLocale()));
}

void PresetRow::setSelected(bool selected)
{
    // Unchanged selection causes no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void PresetRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selected: the accent at 14 % opacity; otherwise black at 4 %.
    QColor background = m_selected ? accentColor(palette()) : blackAt(0.04);
    if (m_selected)
        background.setAlphaF(0.14);
    painter.fillPath(roundedPath(rect(), rowRadius), background);
}

void PresetRow::mousePressEvent(QMouseEvent* event)
{
    // A press counts only with the left button inside the rounded outline; release must also be
    // inside, so dragging out cancels the click. Accepted, so the press does not go on to the
    // parent.
    m_pressed = event->button() == Qt::LeftButton && insideRounded(this, event->position(), rowRadius);
    event->accept();
}

void PresetRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked
        = m_pressed && event->button() == Qt::LeftButton && insideRounded(this, event->position(), rowRadius);
    // Reset before the callback, which may end this row.
    m_pressed = false;
    event->accept();
    if (clicked)
        call(m_onSelect);
}

// --- PresetTile -----------------------------------------------------------------------

namespace {

// The number of lines wrappedName gives at this width, 1 or 2, and never less than 1.
int nameLineCount(const StampPreset& preset, int width)
{
    return std::max<qsizetype>(1, wrappedName(preset.displayName(), nameFont(), width, 2).count(QLatin1Char('\n')) + 1);
}

} // namespace

// Example: width 200 gives text width 180; a one-line name without a builtin key gives 10 + 100 +
// 8 + one line spacing + 8 + 24 + 10, that is 160 plus the name font's line spacing.
int PresetTile::heightFor(const StampPreset& preset, int width)
{
    const int textWidth = width - 2 * tileInset;
    int height = tileInset + tileImageHeight + tileSpacing;
    height += nameLineCount(preset, textWidth) * QFontMetrics(nameFont()).lineSpacing();
    // The same condition that shows the "Standard" label in the tile.
    if (preset.builtinKey())
        height += tileNameSpacing + QFontMetrics(standardFont()).height();
    height += tileSpacing + smallButtonHeight + tileInset;
    return height;
}

PresetTile::PresetTile(StampPreset preset, std::optional<QImage> image, bool isSelected, std::function<void()> onSelect,
    std::function<void()> onInsert, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , m_preset(std::move(preset))
    , m_selected(isSelected)
    , m_onSelect(std::move(onSelect))
    , m_onInsert(std::move(onInsert))
    , m_onDelete(std::move(onDelete))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(tileSpacing);
    column->setContentsMargins(tileInset, tileInset, tileInset, tileInset);

    // Measured on the full image before the thumbnail reduces it; only opaque pictures get the
    // menu entry for removing a white background.
    m_opaquePicture = image && !hasTransparency(*image);
    m_thumbnail = new PresetThumbnail(image, 8, 12, 24, 0.06, this);
    // Fixed at tileImageHeight, the figure heightFor counts.
    m_thumbnail->setFixedHeight(tileImageHeight);
    column->addWidget(m_thumbnail);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(tileNameSpacing);
    m_name = new QLabel(this);
    m_name->setFont(nameFont());
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The name's text and height come from updateName once the tile has a width.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(m_name);
    m_standard = new QLabel(QStringLiteral("Standard"), this);
    m_standard->setFont(standardFont());
    setTextColor(m_standard, secondaryColor(palette()));
    m_standard->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_standard->setVisible(m_preset.builtinKey().has_value());
    texts->addWidget(m_standard);
    column->addLayout(texts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_insertButton = smallButton(QStringLiteral("Einfügen"), this);
    makeProminent(m_insertButton);
    connect(m_insertButton, &QPushButton::clicked, this, [this] { call(m_onInsert); });
    buttons->addWidget(m_insertButton);
    m_deleteButton = smallButton(QString(), this);
    m_deleteButton->setIcon(QIcon(symbolPixmap(QStringLiteral("trash"), 14, QColor(215, 40, 40), devicePixelRatioF())));
    m_deleteButton->setToolTip(QStringLiteral("Aus Bibliothek entfernen"));
    m_deleteButton->setAccessibleName(QStringLiteral("Löschen"));
    m_deleteButton->setFixedWidth(32);
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { call(m_onDelete); });
    buttons->addWidget(m_deleteButton);
    // The stretch keeps both buttons at the left; the final stretch below takes any height beyond
    // the content.
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

bool PresetTile::showsStandardMark() const
{
    // isHidden answers from the label's own flag, so it holds before the tile is shown, when
    // isVisible would still be false.
    return !m_standard->isHidden();
}

void PresetTile::setPreset(const StampPreset& preset)
{
    m_preset = preset;
    m_standard->setVisible(m_preset.builtinKey().has_value());
    updateName();
}

void PresetTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QString PresetTile::nameText() const
{
    return m_name->text();
}

void PresetTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The name wraps to the new width; this is also where it first gets its text.
    updateName();
}

void PresetTile::updateName()
{
    // Wrapped by hand: a label cannot stop after two lines.
    const QString name = wrappedName(m_preset.displayName(), nameFont(), std::max(1, width() - 2 * tileInset), 2);
    if (m_name->text() != name) {
        m_name->setText(name);
        // Lines times line spacing, as heightFor counts them; only a changed text resets it, which
        // saves needless relayouts.
        m_name->setFixedHeight(int(name.count(QLatin1Char('\n')) + 1) * QFontMetrics(nameFont()).lineSpacing());
    }
}

void PresetTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = roundedPath(rect(), tileRadius);
    painter.setClipPath(outline);
    // Selected: the accent at 16 % opacity; otherwise black at 3.5 %.
    QColor background = m_selected ? accentColor(palette()) : blackAt(0.035);
    if (m_selected)
        background.setAlphaF(0.16);
    painter.fillPath(outline, background);
    if (m_selected) {
        // A 1.5 line centred on the edge; the clip keeps its inner half.
        painter.setPen(QPen(accentColor(palette()), 1.5));
        painter.drawPath(outline);
    }
}

void PresetTile::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && insideRounded(this, event->position(), tileRadius);
    event->accept();
}

void PresetTile::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked
        = m_pressed && event->button() == Qt::LeftButton && insideRounded(this, event->position(), tileRadius);
    m_pressed = false;
    event->accept();
    if (clicked)
        call(m_onSelect);
}

// The tile's two buttons as a menu. The choice runs after the menu's event,
// because removing the entry takes this tile away.
void PresetTile::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu menu(this);
    QAction* insert = menu.addAction(QStringLiteral("Einfügen"));
    // Every entry follows a button's enabled state, so disabling the delete button also disables
    // rename, edit, white removal and removal.
    insert->setEnabled(m_insertButton->isEnabled());
    QAction* rename = nullptr;
    if (m_onRename) {
        rename = menu.addAction(QStringLiteral("Umbenennen"));
        rename->setShortcut(QKeySequence(Qt::Key_F2)); // shown; the window's F2 does it
        // Builtin entries are never renamed.
        rename->setEnabled(m_deleteButton->isEnabled() && !m_preset.isBuiltin());
    }
    QAction* edit = nullptr;
    if (m_onEdit) {
        edit = menu.addAction(QStringLiteral("Bearbeiten …"));
        edit->setEnabled(m_deleteButton->isEnabled());
    }
    QAction* removeWhite = nullptr;
    if (m_onRemoveWhite && m_opaquePicture) {
        removeWhite = menu.addAction(QStringLiteral("Weißen Hintergrund entfernen …"));
        removeWhite->setEnabled(m_deleteButton->isEnabled());
    }
    // The extension's entries sit between separators; their own triggered handlers do their work
    // during exec.
    if (m_extendMenu) {
        menu.addSeparator();
        m_extendMenu(menu);
        menu.addSeparator();
    }
    QAction* remove = menu.addAction(QStringLiteral("Entfernen"));
    remove->setEnabled(m_deleteButton->isEnabled());
    // Blocks until the menu closes; null when it was dismissed.
    QAction* chosen = menu.exec(event->globalPos());
    // The extension's entries did their work already.
    if (!chosen
        || (chosen != insert && chosen != rename && chosen != edit && chosen != removeWhite && chosen != remove))
        return;
    if (chosen == rename) {
        startRename();
        return;
    }
    // The callback is copied into the queued call, so it outlives this tile if the tile is
    // destroyed before it runs.
    const std::function<void()> callback = chosen == insert ? m_onInsert
        : chosen == edit                                    ? m_onEdit
        : chosen == removeWhite                             ? m_onRemoveWhite
                                                            : m_onDelete;
    QMetaObject::invokeMethod(
        this, [callback] { call(callback); }, Qt::QueuedConnection);
}

void PresetTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // Cleared so the release after the double click does not also select.
    m_pressed = false;
    if (event->button() == Qt::LeftButton && insideRounded(this, event->position(), tileRadius))
        call(m_onInsert);
}

void PresetTile::startRename()
{
    // Only one editor at a time, and only when a rename callback is set.
    if (!m_onRename || m_renameEditor)
        return;
    m_renameEditor = new QLineEdit(m_preset.displayName(), this);
    m_renameEditor->setObjectName(QStringLiteral("renameEditor"));
    m_renameEditor->setFont(nameFont());
    m_renameEditor->setAccessibleName(QStringLiteral("Name des Stempels"));
    const QRect nameArea = m_name->geometry();
    // Laid over the name label, 2 pixels larger on each side and at least as tall as the editor
    // needs.
    m_renameEditor->setGeometry(nameArea.x() - 2, nameArea.y() - 2, nameArea.width() + 4,
        std::max(nameArea.height(), m_renameEditor->sizeHint().height()));
    m_renameEditor->selectAll();
    m_renameEditor->installEventFilter(this);
    connect(m_renameEditor, &QLineEdit::returnPressed, this, [this] { finishRename(true); });
    // Enter and focus loss both commit; the later of the two calls finds no editor and returns.
    connect(m_renameEditor, &QLineEdit::editingFinished, this, [this] { finishRename(true); });
    m_renameEditor->show();
    m_renameEditor->setFocus(Qt::OtherFocusReason);
}

bool PresetTile::eventFilter(QObject* watched, QEvent* event)
{
    // Escape cancels; returning true keeps the key from the editor.
    if (watched == m_renameEditor && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        finishRename(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PresetTile::finishRename(bool commit)
{
    if (!m_renameEditor)
        return;
    // The member is cleared first, so any repeated call returns at once.
    QLineEdit* editor = std::exchange(m_renameEditor, nullptr);
    const QString name = editor->text();
    editor->removeEventFilter(this);
    // Disconnected before hiding, so the focus loss from hiding cannot call finishRename again.
    editor->disconnect(this);
    editor->hide();
    editor->deleteLater(); // it may be inside its own signal
    // Nothing happens on cancel or on an unchanged name.
    if (!commit || name == m_preset.displayName())
        return;
    // Copied and queued like the menu's choices, because renaming may rebuild the sidebar and end
    // this tile.
    const std::function<void(const QString&)> callback = m_onRename;
    QMetaObject::invokeMethod(
        this, [callback, name] { callback(name); }, Qt::QueuedConnection);
}

} // namespace markwell
