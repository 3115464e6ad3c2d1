// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sidebar with its six group boxes.
#include "ui/Sidebar.h"

#include "model/Workspace.h"
#include "ui/Appearance.h"
#include "ui/Countdown.h"
#include "ui/LibraryGrid.h"
#include "ui/PresetViews.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace markwell {

namespace {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

// A rounded rectangle filled with black at `alpha`, holding its children.
class RoundedBox : public QWidget {
public:
    RoundedBox(double alpha, qreal radius, QWidget* parent)
        : QWidget(parent)
        , m_alpha(alpha)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), m_radius, m_radius);
        painter.fillPath(path, blackAt(m_alpha));
    }

private:
    double m_alpha;
    qreal m_radius;
};

QGroupBox* groupBox(const QString& title, QWidget* parent)
{
    // "&" would mark a mnemonic in a group box title.
    auto* box = new QGroupBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    box->setProperty("plainTitle", title);
    return box;
}

QVBoxLayout* groupColumn(QGroupBox* box, int spacing)
{
    auto* column = new QVBoxLayout(box);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    return column;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deleted later: a child may be reporting the click that led here.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace

QWidget* sidebarRow(const QString& title, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QFont font = uiFont(12, QFont::Medium);
    auto* titleLabel = textLabel(title, font, secondaryColor(row->palette()), row);
    titleLabel->setObjectName(QStringLiteral("title"));
    layout->addWidget(titleLabel);
    layout->addStretch(1);
    auto* valueLabel = textLabel(value, font, QColor(), row);
    valueLabel->setObjectName(QStringLiteral("value"));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(valueLabel);
    return row;
}

Sidebar::Sidebar(Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setFixedWidth(contentWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(18);

    buildOverview();
    buildActive();
    buildSplash();
    buildRecent();
    buildLibrary();
    buildGuide();
    m_column->addStretch(1);

    StampLibrary& library = workspace.stampLibrary();
    const PlacementModel& placements = workspace.placements();
    connect(&placements, &PlacementModel::pageStampsChanged, this, &Sidebar::updateCounts);
    connect(&placements, &PlacementModel::stampsReset, this, &Sidebar::updateCounts);
    connect(&placements, &PlacementModel::currentPageIndexChanged, this, &Sidebar::updateCounts);
    connect(&workspace, &Workspace::pdfDocumentChanged, this, [this] {
        updateCounts();
        updateEnabledStates();
    });
    connect(&library, &StampLibrary::presetsChanged, this, [this] {
        updateCounts();
        scheduleRebuild(true);
    });
    connect(&library, &StampLibrary::selectedPresetIDChanged, this, [this] {
        updateHighlights();
        scheduleRebuild(false);
    });

    updateCounts();
    rebuildActive();
    rebuildRecent();
    rebuildLibrary();
}

QList<QGroupBox*> Sidebar::groups() const
{
    return m_groups;
}

QGroupBox* Sidebar::group(const QString& title) const
{
    for (QGroupBox* box : m_groups) {
        if (box->property("plainTitle").toString() == title)
            return box;
    }
    return nullptr;
}

QString Sidebar::rowValue(const QString& title) const
{
    for (QLabel* label : m_overview->findChildren<QLabel*>(QStringLiteral("title"))) {
        if (label->text() == title)
            return label->parentWidget()->findChild<QLabel*>(QStringLiteral("value"))->text();
    }
    return {};
}

QString Sidebar::activeName() const
{
    return m_activeNameLabel ? m_activeNameLabel->text() : QString();
}

QString Sidebar::splashStatusText() const
{
    return m_splashStatus->text();
}

QString Sidebar::splashDurationText() const
{
    return m_splashDuration->text();
}

// --- building -----------------------------------------------------------------------

void Sidebar::buildOverview()
{
    auto* box = groupBox(QStringLiteral("Markwell"), this);
    m_groups.append(box);
    m_column->addWidget(box);
    auto* column = groupColumn(box, 8);
    m_overview = box;
    const auto addRow = [&](const QString& title) {
        QWidget* row = sidebarRow(title, QString(), box);
        column->addWidget(row);
        return row->findChild<QLabel*>(QStringLiteral("value"));
    };
    m_pageValue = addRow(QStringLiteral("Seite"));
    m_totalValue = addRow(QStringLiteral("Stempel gesamt"));
    m_currentPageValue = addRow(QStringLiteral("Aktuelle Seite"));
    m_libraryValue = addRow(QStringLiteral("Bibliothek"));
    // Where the library really is, the home folder shortened to "~"; a long
    // path is cut in the middle, whole in its tooltip.
    QString folder = QDir::cleanPath(m_workspace.stampLibrary().libraryRoot());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    QWidget* placeRow = sidebarRow(QStringLiteral("Speicherort"), folder, box);
    auto* placeValue = placeRow->findChild<QLabel*>(QStringLiteral("value"));
    const int titleWidth = placeRow->findChild<QLabel*>(QStringLiteral("title"))->sizeHint().width();
    const int room = contentWidth - 40 - titleWidth;
    placeValue->setText(placeValue->fontMetrics().elidedText(folder, Qt::ElideMiddle, room));
    placeValue->setToolTip(folder);
    placeValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(placeRow);
}

void Sidebar::buildActive()
{
    auto* box = groupBox(QStringLiteral("Aktiver Stempel"), this);
    m_groups.append(box);
    m_column->addWidget(box);
    m_activeLayout = groupColumn(box, 12);
}

void Sidebar::buildSplash()
{
    auto* box = groupBox(QStringLiteral("Speichern & Splash"), this);
    m_groups.append(box);
    m_column->addWidget(box);
    auto* column = groupColumn(box, 12);
    const QPalette palette = box->palette();
    const bool enabled = m_workspace.exportSplashEnabled();

    auto* status = new QHBoxLayout;
    status->addWidget(textLabel(QStringLiteral("Status"), uiFont(12, QFont::Medium), primaryColor(palette), box));
    status->addStretch(1);
    m_splashStatus = textLabel(enabled ? QStringLiteral("Aktiv") : QStringLiteral("Deaktiviert"),
        uiFont(12, QFont::DemiBold), enabled ? primaryColor(palette) : secondaryColor(palette), box);
    status->addWidget(m_splashStatus);
    column->addLayout(status);

    auto* duration = new QHBoxLayout;
    duration->addWidget(textLabel(QStringLiteral("Dauer"), uiFont(12, QFont::Medium), primaryColor(palette), box));
    duration->addStretch(1);
    m_splashDuration = textLabel(markwell::splashDurationText(m_workspace.exportSplashDuration()),
        uiFont(12, QFont::Medium), secondaryColor(palette), box);
    duration->addWidget(m_splashDuration);
    column->addLayout(duration);

    column->addWidget(textLabel(QStringLiteral("Der Splash erscheint direkt nach Klick auf „Als neue PDF speichern“. "
                                               "Er ist absichtlich nicht per Benutzeroberfläche abschaltbar."),
        uiFont(11), secondaryColor(palette), box, true));
    column->addWidget(textLabel(QStringLiteral("Anpassen lässt er sich nur beim Bauen: über die CMake-Optionen "
                                               "MARKWELL_EXPORT_SPLASH_ENABLED und MARKWELL_EXPORT_SPLASH_DURATION."),
        uiFont(11, QFont::Medium), secondaryColor(palette), box, true));
}

void Sidebar::buildRecent()
{
    m_recentGroup = groupBox(QStringLiteral("Zuletzt verwendet"), this);
    m_groups.append(m_recentGroup);
    m_column->addWidget(m_recentGroup);
    m_recentLayout = groupColumn(m_recentGroup, 10);
}

void Sidebar::buildLibrary()
{
    auto* box = groupBox(QStringLiteral("Stempelbibliothek"), this);
    m_groups.append(box);
    m_column->addWidget(box);
    auto* column = groupColumn(box, 12);

    auto* header = new QHBoxLayout;
    m_addPng = new QPushButton(QStringLiteral("PNG hinzufügen"), box);
    connect(m_addPng, &QPushButton::clicked, &m_workspace, &Workspace::importStampToLibrary);
    header->addWidget(m_addPng);
    header->addStretch(1);
    header->addWidget(
        textLabel(QStringLiteral("Doppelklick = direkt einfügen"), uiFont(11), secondaryColor(box->palette()), box));
    column->addLayout(header);

    m_emptyLibrary = textLabel(
        QStringLiteral("Noch keine Stempel in der Bibliothek."), uiFont(12), secondaryColor(box->palette()), box);
    m_emptyLibrary->setContentsMargins(0, 4, 0, 4);
    column->addWidget(m_emptyLibrary);

    m_grid = new LibraryGrid(
        [this](const StampPreset& preset, QWidget* parent) {
            const auto selected = m_workspace.stampLibrary().selectedPresetID();
            const QUuid id = preset.id();
            return new PresetTile(
                preset, loadImage(preset), selected && *selected == id, [this, preset] { choose(preset); },
                [this, preset] { m_workspace.addStampToCurrentPage(preset); },
                [this, id] { m_workspace.removePreset(id); }, parent);
        },
        box);
    column->addWidget(m_grid);
}

void Sidebar::buildGuide()
{
    auto* box = groupBox(QStringLiteral("Bedienung"), this);
    m_groups.append(box);
    m_column->addWidget(box);
    auto* column = groupColumn(box, 8);
    for (const char* text :
        { "1. PDF öffnen", "2. Standardstempel oder eigene PNGs nutzen", "3. Bibliothekseintrag auswählen",
            "4. Stempel einfügen, dann ziehen oder skalieren", "5. Als neue PDF speichern" })
        column->addWidget(textLabel(QString::fromUtf8(text), uiFont(12), QColor(), box, true));
}

// --- following the state ------------------------------------------------------------

void Sidebar::updateCounts()
{
    const auto setValue = [](QLabel* label, const QString& value) {
        if (label->text() != value)
            label->setText(value);
    };
    setValue(m_pageValue, m_workspace.pageDisplayText());
    setValue(m_totalValue, QString::number(m_workspace.totalStampCount()));
    setValue(m_currentPageValue, QString::number(m_workspace.currentPageStampCount()));
    setValue(m_libraryValue, QString::number(m_workspace.stampLibrary().presets().size()));
}

void Sidebar::updateEnabledStates()
{
    if (m_activeInsert)
        m_activeInsert->setEnabled(m_workspace.pdfDocument() != nullptr);
}

void Sidebar::updateHighlights()
{
    const auto selected = m_workspace.stampLibrary().selectedPresetID();
    for (PresetRow* row : std::as_const(m_recentRows))
        row->setSelected(selected && row->preset().id() == *selected);
    m_grid->setSelectedPresetID(selected);
}

void Sidebar::scheduleRebuild(bool library)
{
    m_activePending = true;
    m_libraryPending = m_libraryPending || library;
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    // One rebuild per event-loop turn, after the library finished changing:
    // a single action often announces several changes.
    QMetaObject::invokeMethod(this, &Sidebar::flushPendingRebuild, Qt::QueuedConnection);
}

void Sidebar::flushPendingRebuild()
{
    m_flushQueued = false;
    if (m_activePending) {
        m_activePending = false;
        rebuildActive();
    }
    if (m_libraryPending) {
        m_libraryPending = false;
        rebuildRecent();
        rebuildLibrary();
    }
}

std::optional<QImage> Sidebar::loadImage(const StampPreset& preset)
{
    ++m_imageLoads;
    return m_workspace.stampLibrary().image(preset);
}

void Sidebar::choose(const StampPreset& preset)
{
    m_workspace.chooseLibraryEntry(preset);
}

void Sidebar::rebuildActive()
{
    clearLayout(m_activeLayout);
    m_activeInsert = nullptr;
    m_activeRemove = nullptr;
    m_standardLabel = nullptr;
    m_activeNameLabel = nullptr;
    QWidget* box = m_groups[1];
    const QPalette palette = box->palette();

    const std::optional<StampPreset> preset = m_workspace.stampLibrary().selectedPreset();
    std::optional<QImage> image = preset ? loadImage(*preset) : std::nullopt;
    if (image && image->isNull())
        image.reset();

    if (preset && image) {
        auto* preview = new PresetThumbnail(image, 8, 12, 24, 0.08, box);
        preview->setObjectName(QStringLiteral("activePreview"));
        preview->setFixedHeight(180 + 16);
        m_activeLayout->addWidget(preview);

        m_activeNameLabel = textLabel(preset->displayName(), uiFont(13, QFont::DemiBold), QColor(), box);
        m_activeNameLabel->setObjectName(QStringLiteral("activeName"));
        m_activeLayout->addWidget(m_activeNameLabel);

        if (preset->builtinKey()) {
            auto* label = new QWidget(box);
            auto* row = new QHBoxLayout(label);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            const QFont font = uiFont(11, QFont::Medium);
            auto* icon = new QLabel(label);
            const int side = QFontMetrics(font).height();
            icon->setPixmap(symbolPixmap(
                QStringLiteral("star.square.on.square"), side, secondaryColor(palette), box->devicePixelRatioF()));
            row->addWidget(icon);
            row->addWidget(textLabel(QStringLiteral("Standardstempel"), font, secondaryColor(palette), label));
            row->addStretch(1);
            m_standardLabel = label;
            m_activeLayout->addWidget(label);
        }

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        m_activeInsert = new QPushButton(QStringLiteral("Einfügen"), box);
        m_activeInsert->setEnabled(m_workspace.pdfDocument() != nullptr);
        const StampPreset entry = *preset;
        connect(
            m_activeInsert, &QPushButton::clicked, this, [this, entry] { m_workspace.addStampToCurrentPage(entry); });
        m_activeRemove = new QPushButton(QStringLiteral("Entfernen"), box);
        const QUuid id = entry.id();
        connect(m_activeRemove, &QPushButton::clicked, this, [this, id] { m_workspace.removePreset(id); });
        buttons->addWidget(m_activeInsert);
        buttons->addWidget(m_activeRemove);
        buttons->addStretch(1);
        m_activeLayout->addLayout(buttons);
        return;
    }

    auto* placeholder = new RoundedBox(0.06, 12, box);
    placeholder->setObjectName(QStringLiteral("activePlaceholder"));
    placeholder->setFixedHeight(180);
    auto* inner = new QVBoxLayout(placeholder);
    inner->setSpacing(6);
    inner->addStretch(1);
    auto* symbol = new QLabel(placeholder);
    const int side = QFontMetrics(uiFont(24)).height();
    symbol->setPixmap(symbolPixmap(
        QStringLiteral("photo.on.rectangle"), side, primaryColor(palette), placeholder->devicePixelRatioF()));
    inner->addWidget(symbol, 0, Qt::AlignHCenter);
    inner->addWidget(textLabel(QStringLiteral("Kein Stempel gewählt"), QFont(), secondaryColor(palette), placeholder),
        0, Qt::AlignHCenter);
    inner->addStretch(1);
    m_activeLayout->addWidget(placeholder);
    m_activeLayout->addWidget(textLabel(QStringLiteral("Importiere einmal deine PNG-Stempel. Danach bleiben sie in "
                                                       "der Bibliothek und können direkt wiederverwendet werden."),
        uiFont(12), secondaryColor(palette), box, true));
}

void Sidebar::rebuildRecent()
{
    clearLayout(m_recentLayout);
    m_recentRows.clear();
    StampLibrary& library = m_workspace.stampLibrary();
    const QList<StampPreset> recent = library.recentPresets();
    m_recentGroup->setVisible(!recent.isEmpty());
    const auto selected = library.selectedPresetID();
    for (const StampPreset& preset : recent) {
        auto* row = new PresetRow(
            preset, loadImage(preset), selected && *selected == preset.id(), [this, preset] { choose(preset); },
            [this, preset] { m_workspace.addStampToCurrentPage(preset); }, m_recentGroup);
        m_recentRows.append(row);
        m_recentLayout->addWidget(row);
    }
}

void Sidebar::rebuildLibrary()
{
    const QList<StampPreset>& presets = m_workspace.stampLibrary().presets();
    m_emptyLibrary->setVisible(presets.isEmpty());
    m_grid->setVisible(!presets.isEmpty());
    m_grid->setSelectedPresetID(m_workspace.stampLibrary().selectedPresetID());
    m_grid->setPresets(presets);
    // Group 4 may have appeared or gone above the grid.
    QMetaObject::invokeMethod(m_grid, &LibraryGrid::buildVisibleTiles, Qt::QueuedConnection);
}

} // namespace markwell
