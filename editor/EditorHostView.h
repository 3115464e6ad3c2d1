// SPDX-License-Identifier: GPL-3.0-or-later
// The editing surface: the page view with a transparent overlay of stamp
// views kept in step with its page, zoom, scroll position and size.
#pragma once

#include "document/StampItem.h"
#include "model/PlacementModel.h"

#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace markwell {

class EditorOverlayView;
class InteractiveStampView;
class PdfDocument;
class PdfPageView;

// Shows the placements of the current page and reports what the user does
// with them; it never changes the placements itself. It reads them, and the
// selection, from the model it is given and follows the model's signals,
// touching only the views a change concerns. The owner gives it the
// document and the page through setDocument() and displayPage(), and
// connects to its signals.
//
// Keys on the canvas: with a selected placement on the page shown, the
// arrow keys move it by one point (ten with Shift) in the direction they
// point on screen, reported like a drag step; a key's press to its release
// is one gesture, whatever the repeats in between are flagged as. Without one, keys go to the page view (scrolling and
// turning pages). A press on empty space reports "no selection".
class EditorHostView : public QWidget {
    Q_OBJECT
public:
    explicit EditorHostView(QWidget* parent = nullptr);
    ~EditorHostView() override;

    // A different document (by identity) is shown from its first page.
    void setDocument(std::shared_ptr<PdfDocument> document);
    std::shared_ptr<PdfDocument> document() const;

    // Where the placements and the selection come from; not owned, may be
    // null (no placements). Re-synchronises the overlay.
    void setModel(const PlacementModel* model);
    const PlacementModel* model() const { return m_model; }

    // Goes to the page unless it is shown already or does not exist.
    void displayPage(qint64 index);

    PdfPageView* pdfView() const { return m_pdfView; }
    EditorOverlayView* overlay() const { return m_overlay; }
    // The view of a placement of the current page, or null.
    InteractiveStampView* stampView(const QUuid& id) const { return m_stampViews.value(id); }
    qsizetype stampViewCount() const { return m_stampViews.size(); }

signals:
    // A placement whose rectangle the user changed: a copy with the new
    // page-space rect, everything else as stored, and what the change was.
    // A press released without any drag step changes nothing and is not
    // reported.
    void stampChanged(const markwell::StampItem& changed, markwell::StampRectChange change);
    // The placement the user pressed on, or none (a press on empty space).
    void stampSelected(const std::optional<QUuid>& id);
    // The user asked for a placement's context menu at a global position.
    void stampContextMenuRequested(const QUuid& id, const QPoint& globalPos);
    // The index of the page the page view now shows; reported after the
    // overlay already shows that page's placements.
    void pageChanged(qint64 index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One rule for drags and key runs alike: a view under a gesture keeps its
    // frame until the model answers. The workspace takes the reports later, in
    // order, so until then the model still holds earlier rectangles; the view
    // must not jump back to them, and the next key press starts from where the
    // last one went.
    struct Frame {
        QRectF rect; // page space
        double angle = 0; // as the model stores it
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    struct HeldFrames {
        QUuid stamp;
        // The model's last answered frame of `stamp`, then the frames its
        // gesture reported since, oldest first.
        QList<Frame> frames;

        bool holds(const QUuid& id) const { return id == stamp && frames.size() > 1; }
        // The model holds `stored` for `stamp` now: the reports up to the one
        // it shows are answered; a frame no report gave means something else
        // moved it (an undo), and the reports are forgotten.
        void answer(const Frame& stored);
    };

    qint64 currentPageIndex() const;
    void syncStampViews();
    void updateStampRect(const QUuid& stampID, const QRectF& frameInOverlay);
    void updateSelectionState();
    void updateStampView(const QUuid& id, qint64 pageIndex);
    void pageStampsChanged(qint64 pageIndex);
    void removeStampView(InteractiveStampView* view);
    void pdfPageChanged();
    const QList<StampItem>& currentStamps() const;
    bool isSelected(const QUuid& id) const;
    bool moveSelectedStampByKey(const QKeyEvent& event);
    // The gesture on `stored` reported `frame`.
    void reportGestureFrame(const StampItem& stored, const Frame& frame);
    // Where and how turned `stamp`'s view is to be: as the model has it, or
    // as its gesture reported last while the model has not answered that.
    Frame shownFrame(const StampItem& stamp) const;
    void placeStampView(InteractiveStampView* view, const StampItem& stamp);

    PdfPageView* m_pdfView;
    EditorOverlayView* m_overlay;
    QPointer<const PlacementModel> m_model;
    QHash<QUuid, InteractiveStampView*> m_stampViews; // children of m_overlay
    quint64 m_keyGesture = 0; // the current run of key presses
    int m_keyGestureKey = 0; // the key of that run
    bool m_keyHeld = false; // that key is down: no release since its press
    HeldFrames m_held;
};

} // namespace markwell
