// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's overview group.
#include "ui/OverviewGroup.h"

#include "library/PresetListModel.h"
#include "model/Workspace.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace markwell {

namespace {

// Calls setText only when the text differs, so frequent update signals with unchanged counts leave
// the label alone.
void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// Builds the rows, keeps a pointer to each row's value label, and connects every source to the one
// update method that reads it. The three calls at the end fill the labels, because the signals
// only report later changes.
OverviewGroup::OverviewGroup(
    const Workspace& workspace, const PresetListModel& library, const QString& storageText, QWidget* parent)
    : SidebarGroup(QStringLiteral("Markwell"), 8, parent)
    , m_workspace(workspace)
    , m_library(library)
{
    // sidebarRow builds the title/value row. The value label is found by its object name "value",
    // and that label is what the update methods write into.
    const auto addRow = [this](const QString& title, const QString& value = {}) {
        QWidget* row = sidebarRow(title, value, this);
        column()->addWidget(row);
        return row->findChild<QLabel*>(QStringLiteral("value"));
    };
    m_page = addRow(QStringLiteral("Seite"));
    m_total = addRow(QStringLiteral("Stempel gesamt"));
    m_currentPage = addRow(QStringLiteral("Aktuelle Seite"));
    m_libraryCount = addRow(QStringLiteral("Bibliothek"));
    m_storage = addRow(QStringLiteral("Speicherort"), storageText);
    // A long path is cut in the middle, whole in its tooltip.
    const int room = 330 - 40 /* sidebar width, group padding */
        - m_storage->parentWidget()->findChild<QLabel*>(QStringLiteral("title"))->sizeHint().width();
    // The room is the sidebar width of 330 minus 40 for padding, minus the title label's width.
    // With an 80 px title that leaves 210 px, and a longer path loses characters from its middle.
    m_storage->setText(m_storage->fontMetrics().elidedText(storageText, Qt::ElideMiddle, room));
    m_storage->setToolTip(storageText);
    // Only the elided text shown in the label can be selected; the full path stays in the tooltip.
    m_storage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_signature = addRow(QStringLiteral("Signatur"), QStringLiteral("keine"));

    // The page text and the two placement counts share one update. It runs on stamp changes,
    // resets, page switches and a new PDF document, because each of these can change at least one
    // of the three.
    const PlacementModel& placements = workspace.placements();
    connect(&placements, &PlacementModel::pageStampsChanged, this, &OverviewGroup::updatePlacementCounts);
    connect(&placements, &PlacementModel::stampsReset, this, &OverviewGroup::updatePlacementCounts);
    connect(&placements, &PlacementModel::currentPageIndexChanged, this, &OverviewGroup::updatePlacementCounts);
    connect(&workspace, &Workspace::pdfDocumentChanged, this, &OverviewGroup::updatePlacementCounts);
    // The library count follows only row insertion, removal and model reset, which are the changes
    // that alter rowCount().
    connect(&library, &PresetListModel::rowsInserted, this, &OverviewGroup::updateLibraryCount);
    connect(&library, &PresetListModel::rowsRemoved, this, &OverviewGroup::updateLibraryCount);
    connect(&library, &PresetListModel::modelReset, this, &OverviewGroup::updateLibraryCount);
    connect(&workspace, &Workspace::signaturesChanged, this, &OverviewGroup::updateSignatures);
    updatePlacementCounts();
    updateLibraryCount();
    updateSignatures();
}

// The label reads "gültig" only when every signature is intact; one broken signature makes it
// "ungültig". The tooltip has one line per signature plus a closing note. For example, two
// signatures where the second is broken give "ungültig" and a three-line tooltip.
void OverviewGroup::updateSignatures()
{
    const QList<PdfSignatureInfo>& signatures = m_workspace.signatures();
    if (signatures.isEmpty()) {
        setText(m_signature, QStringLiteral("keine"));
        m_signature->setToolTip({});
        return;
    }
    bool allIntact = true;
    QStringList lines;
    for (const PdfSignatureInfo& signature : signatures) {
        // The flag starts true and turns false permanently at the first signature that is not
        // intact.
        allIntact &= signature.intact;
        QString line = QStringLiteral("Signiert von %1")
                           .arg(signature.signer.isEmpty() ? QStringLiteral("unbekannt") : signature.signer);
        // An invalid signing time leaves out the date part. A valid one is shown in local time,
        // for example "am 03.04.2024, 14:05".
        if (signature.signingTime.isValid())
            line += QStringLiteral(" am %1").arg(
                signature.signingTime.toLocalTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm")));
        if (!signature.intact)
            line += QStringLiteral(" (schon in der Quelle ungültig)");
        lines << line;
    }
    lines << QStringLiteral("Stempel werden als Anmerkung in einer angehängten Revision gespeichert; der "
                            "signierte Inhalt bleibt unverändert.");
    setText(m_signature, allIntact ? QStringLiteral("gültig") : QStringLiteral("ungültig"));
    m_signature->setToolTip(lines.join(QLatin1Char('\n')));
}

// The current page's count is the size of the list stampsOnPage returns for currentPageIndex().
void OverviewGroup::updatePlacementCounts()
{
    const PlacementModel& placements = m_workspace.placements();
    setText(m_page, m_workspace.pageDisplayText());
    setText(m_total, QString::number(placements.totalStampCount()));
    setText(m_currentPage, QString::number(placements.stampsOnPage(placements.currentPageIndex()).size()));
}

// The count is the model's top-level row count.
void OverviewGroup::updateLibraryCount()
{
    setText(m_libraryCount, QString::number(m_library.rowCount()));
}

QString OverviewGroup::pageText() const
{
    return m_page->text();
}

QString OverviewGroup::totalText() const
{
    return m_total->text();
}

QString OverviewGroup::currentPageText() const
{
    return m_currentPage->text();
}

QString OverviewGroup::libraryText() const
{
    return m_libraryCount->text();
}

// Returns the label's text, which is the elided form when the path was too long; the full text is
// only in the tooltip.
QString OverviewGroup::storageText() const
{
    return m_storage->text();
}

// Returns "keine", "gültig" or "ungültig".
QString OverviewGroup::signatureText() const
{
    return m_signature->text();
}

QString OverviewGroup::signatureToolTip() const
{
    return m_signature->toolTip();
}

} // namespace markwell
