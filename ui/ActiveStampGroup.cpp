// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's active stamp group.
#include "ui/ActiveStampGroup.h"

#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "ui/Appearance.h"
#include "ui/LookPanel.h"
#include "ui/PresetViews.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace markwell {

namespace {

// What the preview shows of an entry; a change of its dates shows nothing new.
bool showsSame(const std::optional<StampPreset>& a, const std::optional<StampPreset>& b)
{
    // Presence differs when an entry appeared or the choice was cleared, and either one changes
    // what the preview shows.
    if (a.has_value() != b.has_value())
        return false;
    // Two empty choices count as the same. Otherwise only id, display name, file name and builtin
    // key are compared, so a change in any other field leaves the built content in place.
    return !a
        || (a->id() == b->id() && a->displayName() == b->displayName() && a->fileName() == b->fileName()
            && a->builtinKey() == b->builtinKey());
}

} // namespace

ActiveStampGroup::ActiveStampGroup(Workspace& workspace, ImageLoader loadImage, QWidget* parent)
    : SidebarGroup(QStringLiteral("Aktiver Stempel"), 12, parent)
    , m_workspace(workspace)
    , m_loadImage(std::move(loadImage))
{
    const StampLibrary& library = workspace.stampLibrary();
    // This only records that the choice changed. The rebuild waits for the library's changed
    // signal, so an operation that both picks an entry and alters it rebuilds once, not twice.
    connect(&library, &StampLibrary::selectedPresetIDChanged, this, [this] { m_choiceChanged = true; });
    // Once per operation, after all of its announcements.
    connect(&library, &StampLibrary::changed, this, [this] {
        // std::exchange reads and clears the flag in one step, so the next operation starts from
        // false whether or not a rebuild follows.
        const bool choiceChanged = std::exchange(m_choiceChanged, false);
        // A new choice always rebuilds, so the image is read again even when the same entry is
        // chosen anew. Without one, only a difference in the shown fields does.
        if (choiceChanged || !showsSame(m_shown, m_workspace.stampLibrary().selectedPreset()))
            rebuild();
    });
    connect(&library, &StampLibrary::presetImageChanged, this, [this](const QUuid& id) {
        // Image changes of other entries are ignored; for the shown entry, the rebuild reads the
        // image again through m_loadImage.
        if (m_shown && m_shown->id() == id)
            rebuild();
    });
    connect(&workspace, &Workspace::pdfDocumentChanged, this, [this] {
        // m_insert is null in the placeholder variant, so there is nothing to enable then. The
        // remove button does not depend on a document and is left alone.
        if (m_insert)
            m_insert->setEnabled(m_workspace.pdfDocument() != nullptr);
    });
    // The placement chosen on the page, below the library entry that is
    // placed next: the two are what the user works with.
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The separator and LookPanel are added once, here. Each rebuild inserts its content at index
    // 0, so the entry's part always sits above them.
    column()->addWidget(line);
    column()->addWidget(new LookPanel(workspace, this));
    // This first rebuild builds the initial content. Every later one comes from the signals
    // connected above.
    rebuild();
}

QString ActiveStampGroup::activeName() const
{
    // Empty in the placeholder variant, where no name label exists.
    return m_name ? m_name->text() : QString();
}

void ActiveStampGroup::rebuild()
{
    if (m_content) {
        // Deleted later: one of its buttons may be reporting the click that led here.
        m_content->hide();
        // deleteLater keeps the old widget alive until control returns to the event loop; hiding
        // it keeps it from showing in the meantime.
        m_content->deleteLater();
    }
    // These are cleared before building, so the placeholder variant leaves them null. showsPreview
    // and showsStandardLabel read exactly that.
    m_insert = nullptr;
    m_remove = nullptr;
    m_standardLabel = nullptr;
    m_name = nullptr;
    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(column()->spacing());
    column()->insertWidget(0, m_content);

    // m_shown is set even when the placeholder is built, so showsSame later compares against the
    // current choice, not the last preview.
    m_shown = m_workspace.stampLibrary().selectedPreset();
    // The loader is called only for a chosen entry. A missing image or a null one both lead to the
    // placeholder, as does no choice at all.
    std::optional<QImage> image = m_shown ? m_loadImage(*m_shown) : std::nullopt;
    if (m_shown && image && !image->isNull())
        buildPreview(*m_shown, *image);
    else
        buildPlaceholder();
}

void ActiveStampGroup::buildPreview(const StampPreset& preset, const QImage& image)
{
    auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
    const QPalette palette = this->palette();
    auto* preview = new PresetThumbnail(image, 8, 12, 24, 0.08, m_content);
    preview->setObjectName(QStringLiteral("activePreview"));
    // The preview is 16 taller than the placeholder's fixed 180.
    preview->setFixedHeight(180 + 16);
    layout->addWidget(preview);

    m_name = textLabel(preset.displayName(), uiFont(13, QFont::DemiBold), QColor(), m_content);
    m_name->setObjectName(QStringLiteral("activeName"));
    layout->addWidget(m_name);

    // Only entries with a builtin key get the "Standardstempel" line, and m_standardLabel is set
    // only here.
    if (preset.builtinKey()) {
        auto* label = new QWidget(m_content);
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const QFont font = uiFont(11, QFont::Medium);
        auto* icon = new QLabel(label);
        // The symbol is as tall as a line of the label's font, so it lines up with the text beside
        // it.
        const int side = QFontMetrics(font).height();
        icon->setPixmap(
            symbolPixmap(QStringLiteral("star.square.on.square"), side, secondaryColor(palette), devicePixelRatioF()));
        row->addWidget(icon);
        row->addWidget(textLabel(QStringLiteral("Standardstempel"), font, secondaryColor(palette), label));
        row->addStretch(1);
        m_standardLabel = label;
        layout->addWidget(label);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_insert = new QPushButton(QStringLiteral("Einfügen"), m_content);
    m_insert->setFocusPolicy(Qt::TabFocus); // a click leaves the keys with the page
    m_insert->setEnabled(m_workspace.pdfDocument() != nullptr);
    const QUuid id = preset.id();
    // The entry as it is when the button is pressed, not as it was built.
    connect(m_insert, &QPushButton::clicked, this, [this, id] {
        // Without document actions, the click does nothing.
        if (DocumentActions* document = m_workspace.document())
            document->addStampToCurrentPage(m_workspace.stampLibrary().preset(id));
    });
    m_remove = new QPushButton(QStringLiteral("Entfernen"), m_content);
    m_remove->setFocusPolicy(Qt::TabFocus);
    connect(m_remove, &QPushButton::clicked, this, [this, id] {
        // Removing goes through the library actions by id; without them, the click does nothing.
        if (LibraryActions* library = m_workspace.library())
            library->removePreset(id);
    });
    buttons->addWidget(m_insert);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void ActiveStampGroup::buildPlaceholder()
{
    auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
    const QPalette palette = this->palette();
    auto* placeholder = new RoundedBox(0.06, 12, m_content);
    placeholder->setObjectName(QStringLiteral("activePlaceholder"));
    placeholder->setFixedHeight(180);
    auto* inner = new QVBoxLayout(placeholder);
    inner->setSpacing(6);
    inner->addStretch(1);
    auto* symbol = new QLabel(placeholder);
    // The symbol's side is the line height of a 24-point layout font.
    const int side = QFontMetrics(uiFont(24)).height();
    symbol->setPixmap(symbolPixmap(
        QStringLiteral("photo.on.rectangle"), side, primaryColor(palette), placeholder->devicePixelRatioF()));
    inner->addWidget(symbol, 0, Qt::AlignHCenter);
    inner->addWidget(textLabel(QStringLiteral("Kein Stempel gewählt"), QFont(), secondaryColor(palette), placeholder),
        0, Qt::AlignHCenter);
    inner->addStretch(1);
    layout->addWidget(placeholder);
    // The last argument wraps the hint at word ends, since it is longer than the sidebar is wide.
    layout->addWidget(textLabel(QStringLiteral("Importiere einmal deine PNG-Stempel. Danach bleiben sie in "
                                               "der Bibliothek und können direkt wiederverwendet werden."),
        uiFont(12), secondaryColor(palette), m_content, true));
}

} // namespace markwell
