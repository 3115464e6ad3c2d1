// SPDX-License-Identifier: GPL-3.0-or-later
// The editing surface: the page view with a transparent overlay of stamp
// views kept in step with its page, zoom, scroll position and size.
#pragma once

#include "document/StampItem.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace markwell {

class EditorOverlayView;
class InteractiveStampView;
class PdfDocument;
class PdfPageView;

// Shows the placements of the current page and reports what the user does
// with them; it never changes the page map itself. The owner pushes every
// new state in through the setters and displayPage(), and installs the
// callbacks once. Every setter reacts on every call, also with an unchanged
// value; only setDocument() compares (by identity).
class EditorHostView : public QWidget {
    Q_OBJECT
public:
    explicit EditorHostView(QWidget* parent = nullptr);
    ~EditorHostView() override;

    // A different document (by identity) is shown from its first page.
    void setDocument(std::shared_ptr<PdfDocument> document);
    std::shared_ptr<PdfDocument> document() const;

    // A copy of the workspace's page map; re-synchronises the overlay.
    void setStampsByPage(StampPageMap stampsByPage);
    const StampPageMap& stampsByPage() const { return m_stampsByPage; }

    // Only refreshes the selection marks.
    void setSelectedStampID(std::optional<QUuid> id);
    std::optional<QUuid> selectedStampID() const { return m_selectedStampID; }

    // Goes to the page unless it is shown already or does not exist.
    void displayPage(qint64 index);

    // A placement whose rectangle the user changed: a copy with the new
    // page-space rect, everything else as stored.
    std::function<void(const StampItem&)> onStampChanged;
    // The placement the user pressed on.
    std::function<void(std::optional<QUuid>)> onStampSelected;
    // The index of the page the page view now shows; reported after the
    // overlay already shows that page's placements.
    std::function<void(qint64)> onPageChanged;

    PdfPageView* pdfView() const { return m_pdfView; }
    EditorOverlayView* overlay() const { return m_overlay; }
    // The view of a placement of the current page, or null.
    InteractiveStampView* stampView(const QUuid& id) const { return m_stampViews.value(id); }
    qsizetype stampViewCount() const { return m_stampViews.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 currentPageIndex() const;
    void syncStampViews();
    void updateStampRect(const QUuid& stampID, const QRectF& frameInOverlay);
    void updateSelectionState();
    void removeStampView(InteractiveStampView* view);
    void pdfPageChanged();

    PdfPageView* m_pdfView;
    EditorOverlayView* m_overlay;
    StampPageMap m_stampsByPage;
    std::optional<QUuid> m_selectedStampID;
    QHash<QUuid, InteractiveStampView*> m_stampViews; // children of m_overlay
};

} // namespace markwell
