// SPDX-License-Identifier: GPL-3.0-or-later
// Shows one page of a PdfDocument at a time: fitted or zoomed, scrollable,
// centred on black, rendered off the UI thread.
#pragma once

#include "platform/PdfDocument.h"
#include "platform/ViewGeometry.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QPainter;
class QPushButton;

namespace markwell {

struct NavigationStep;

class PdfRenderer;

// View space (used by every conversion below): the coordinates of viewport()
// in logical pixels with y UP, origin at the viewport's lower-left corner.
// The frame is off, so the viewport starts at the view's top-left corner; it
// shrinks by the scroll bars when they show. Map to other widgets with
// viewport()->mapTo() after flipping y (viewport()->height() - y).
//
// Every change of page, scale or placement is announced synchronously, after
// the view's state (and so every conversion) already reflects it.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PdfPageView(QWidget* parent = nullptr);
    ~PdfPageView() override;

    // A document other than the current one (by identity) shows its first
    // page; the same one again changes nothing.
    void setDocument(std::shared_ptr<PdfDocument> document);
    std::shared_ptr<PdfDocument> document() const;

    // Empty without a document or when it has no pages.
    std::optional<PdfPage> currentPage() const;
    // The current page's index, or -1 when there is none.
    qint64 currentPageIndex() const;
    // Shows the page from its top; out-of-range indexes are ignored.
    void goToPage(qint64 index);

    // Auto scale (the default) fits the page into the viewport and refits on
    // every resize and page change; zooming turns it off.
    bool autoScales() const;
    void setAutoScales(bool on);
    // Logical pixels per point.
    double scaleFactor() const;
    // Keys (focus on the view): Ctrl with +, - and 0 zoom; arrows, Space,
    // Shift+Space, Page Up/Down scroll the page and past its edge turn to the
    // next or previous one; Home and End go to the first and last page.

    // Sets the scale (clamped to the zoom limits) and turns auto scale off;
    // keeps the viewport's centre in place.
    void setScaleFactor(double scale);
    void zoomIn();
    void zoomOut();
    // Back to fit (auto scale on).
    void resetZoom();

    // Current page's page space → view space, and back. Exact inverses up to
    // floating-point rounding; the null rectangle without a current page.
    QRectF convertRectFromPage(const QRectF& pageRect) const;
    QRectF convertRectToPage(const QRectF& viewRect) const;
    QPointF convertPointFromPage(const QPointF& pagePoint) const;
    QPointF convertPointToPage(const QPointF& viewPoint) const;

    // The current page's on-screen rectangle in view space (null without page).
    QRectF pageRectInView() const;
    // Placement of the current page in the viewport (default without page).
    ViewLayout viewLayout() const;

    // True when the last paint showed the current page's final render at
    // the current scale; false from a change of page or scale until the
    // next paint.
    bool isShowingSharpPage() const;

    // The text shown over the current page instead of its render: why it
    // could not be rendered, or, once a render without a stand-in takes
    // longer than the busy-notice delay, that it is being rendered. Empty
    // otherwise.
    QString pageNotice() const;
    // A page given up as too expensive also shows the button "Erneut
    // versuchen", which tries it again with larger time budgets
    // (PdfRenderer::retry). Null while it is not shown.
    QPushButton* retryButton() const;
    // How long a blank page waits for its render before it says it is
    // being rendered (default 300 ms).
    void setBusyNoticeDelay(std::chrono::milliseconds delay);

    PdfRenderer& renderer() const;

signals:
    // The current page changed (also through setDocument and the wheel).
    void pageChanged();
    // The scale changed (zoom, or a refit after a resize or page change).
    void scaleChanged();
    // The current page moved on screen for any reason: scrolling, zoom,
    // resize or page change; stamp overlays follow this one.
    void viewGeometryChanged();
    // Emitted at the end of each paint of the viewport; `sharp` tells whether
    // the final render of the page was shown (else a scaled or blank stand-in).
    void pagePainted(qint64 pageIndex, bool sharp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class ScrollTo { Top, Bottom };
    void showPage(qint64 index, ScrollTo where);
    bool navigate(const QKeyEvent& event);
    void apply(const NavigationStep& step);
    void applyLayout(ViewLayout layout, bool pageChanged);
    ViewLayout layoutFor(qint64 pageIndex, double scale) const;
    void updateScrollBars();
    void requestCurrentPage();
    void requestSharpImage();
    void prefetchNeighbours();
    void onPageRendered(qint64 pageIndex, const QImage& image);
    void onPageFailed(qint64 pageIndex);
    void updateBusyNotice();
    void updateRetryButton();
    void drawNotice(QPainter& painter, const QRectF& pageArea, const QString& text, bool onImage);
    void zoomAround(double newScale, const QPointF& anchor);
    double devicePixelRatioForRender() const;

    std::shared_ptr<PdfDocument> m_document;
    std::unique_ptr<PdfRenderer> m_renderer;
    std::optional<PdfPage> m_page;
    ViewLayout m_layout;
    bool m_autoScales = true;
    bool m_updatingScrollBars = false;
    int m_wheelOverscroll = 0; // wheel units past the page's top (<0) or bottom (>0)
    QImage m_image; // what paints: sharp when its size matches m_wantedSize
    QSize m_wantedSize; // pixel size of the sharp image for the current layout
    bool m_lastPaintSharp = false;
    bool m_prefetchAfterPaint = false; // the sharp page came; its neighbours follow its paint
    QTimer m_busyTimer; // runs while the page is blank and its render pending
    bool m_busyNoticeDue = false; // the blank page waited longer than the delay
    QPushButton* m_retryButton = nullptr; // made when first needed
};

} // namespace markwell
