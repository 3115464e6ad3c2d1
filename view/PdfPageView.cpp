// SPDX-License-Identifier: GPL-3.0-or-later
// The page view widget: input, painting and render requests; the geometry
// lives in ViewGeometry, the rendering in PdfRenderer.
#include "view/PdfPageView.h"

#include "platform/PdfRenderer.h"
#include "view/PageNavigation.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace markwell {

namespace {

// Largest page image rendered, in pixels; beyond it the page is rendered
// smaller and drawn scaled up, which bounds memory at extreme zoom.
constexpr qint64 kMaxRenderPixels = qint64(32) * 1024 * 1024;

QSize boundedPixelSize(QSize size)
{
    const qint64 area = qint64(size.width()) * size.height();
    if (area <= kMaxRenderPixels)
        return size;
    const double f = std::sqrt(double(kMaxRenderPixels) / double(area));
    return { std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f)) };
}

QString failureNotice(PdfRenderer::Failure failure)
{
    switch (failure) {
    case PdfRenderer::Failure::TooExpensive:
        return QStringLiteral("Seite konnte nicht dargestellt werden: zu aufwendig.");
    case PdfRenderer::Failure::Broken:
        return QStringLiteral("Seite konnte nicht dargestellt werden: fehlerhafter Inhalt.");
    case PdfRenderer::Failure::NoWorker:
        return QStringLiteral("Seite konnte nicht dargestellt werden: markwell-render fehlt.");
    }
    return {};
}

} // namespace

PdfPageView::PdfPageView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_renderer(std::make_unique<PdfRenderer>())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_renderer.get(), &PdfRenderer::pageRendered, this, &PdfPageView::onPageRendered);
    connect(m_renderer.get(), &PdfRenderer::pageFailed, this, &PdfPageView::onPageFailed);
    m_busyTimer.setSingleShot(true);
    m_busyTimer.setInterval(std::chrono::milliseconds(300));
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        m_busyNoticeDue = true;
        viewport()->update();
    });
}

PdfPageView::~PdfPageView() = default;

void PdfPageView::setDocument(std::shared_ptr<PdfDocument> document)
{
    if (document == m_document)
        return;
    m_document = std::move(document);
    m_renderer->setDocument(m_document);
    m_image = QImage();
    m_page.reset();
    m_lastPaintSharp = false;
    m_busyTimer.stop();
    m_busyNoticeDue = false;
    // Another document starts fitted at its top, not at the zoom and scroll
    // position the previous one was left at.
    m_autoScales = true;
    m_layout.scrollOffset = {};
    if (m_document && m_document->pageCount() > 0) {
        showPage(0, ScrollTo::Top);
        return;
    }
    // No page to show: announce the change all the same.
    applyLayout(ViewLayout {}, true);
}

std::shared_ptr<PdfDocument> PdfPageView::document() const
{
    return m_document;
}

std::optional<PdfPage> PdfPageView::currentPage() const
{
    return m_page;
}

qint64 PdfPageView::currentPageIndex() const
{
    return m_page ? m_page->index : -1;
}

void PdfPageView::goToPage(qint64 index)
{
    if (!m_document || index < 0 || index >= m_document->pageCount() || index == currentPageIndex())
        return;
    showPage(index, ScrollTo::Top);
}

void PdfPageView::showPage(qint64 index, ScrollTo where)
{
    std::optional<PdfPage> page = m_document ? m_document->page(index) : std::nullopt;
    if (!page)
        return;
    m_page = page;
    m_image = QImage();
    m_lastPaintSharp = false;
    m_busyTimer.stop();
    m_busyNoticeDue = false;
    m_wheelOverscroll = 0;
    ViewLayout layout = layoutFor(index, m_layout.scale);
    layout.scrollOffset.setX(m_layout.scrollOffset.x());
    if (where == ScrollTo::Bottom)
        layout.scrollOffset = { 0, maximumScrollOffset(layout).y() };
    applyLayout(layout, true);
}

ViewLayout PdfPageView::layoutFor(qint64 pageIndex, double scale) const
{
    ViewLayout layout;
    layout.viewportSize = viewport()->size();
    std::optional<PdfPage> page = (m_page && m_page->index == pageIndex) ? m_page
        : m_document                                                     ? m_document->page(pageIndex)
                                                                         : std::nullopt;
    if (!page)
        return layout;
    layout.displaySize = displaySize(page->geometry);
    layout.scale = m_autoScales ? fitScale(layout.viewportSize, layout.displaySize) : scale;
    return clampedScroll(layout);
}

// Takes over a new layout, then announces what changed; listeners see the
// final state in every conversion.
void PdfPageView::applyLayout(ViewLayout layout, bool pageChanged)
{
    if (m_page)
        layout = clampedScroll(layout);
    const bool scaleChangedNow = layout.scale != m_layout.scale;
    const bool geometryChanged = pageChanged || !(layout == m_layout);
    m_layout = layout;
    updateScrollBars();
    requestCurrentPage();
    viewport()->update();
    if (pageChanged)
        emit this->pageChanged();
    if (scaleChangedNow)
        emit scaleChanged();
    if (geometryChanged)
        emit viewGeometryChanged();
}

void PdfPageView::updateScrollBars()
{
    m_updatingScrollBars = true;
    const QPoint max = m_page ? maximumScrollOffset(m_layout) : QPoint();
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, max.x());
    verticalScrollBar()->setRange(0, max.y());
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setPageStep(vp.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(m_layout.scrollOffset.x());
    verticalScrollBar()->setValue(m_layout.scrollOffset.y());
    m_updatingScrollBars = false;
}

bool PdfPageView::autoScales() const
{
    return m_autoScales;
}

void PdfPageView::setAutoScales(bool on)
{
    if (on == m_autoScales)
        return;
    m_autoScales = on;
    if (on && m_page)
        applyLayout(layoutFor(m_page->index, m_layout.scale), false);
}

double PdfPageView::scaleFactor() const
{
    return m_layout.scale;
}

void PdfPageView::setScaleFactor(double scale)
{
    zoomAround(scale, QRectF(QPointF(), viewport()->size()).center());
}

void PdfPageView::zoomIn()
{
    setScaleFactor(m_layout.scale * kZoomStep);
}

void PdfPageView::zoomOut()
{
    setScaleFactor(m_layout.scale / kZoomStep);
}

void PdfPageView::resetZoom()
{
    setAutoScales(true);
}

void PdfPageView::zoomAround(double newScale, const QPointF& anchor)
{
    if (!m_page)
        return; // nothing to zoom; the next document is fitted
    m_autoScales = false;
    ViewLayout current = m_layout;
    current.viewportSize = viewport()->size();
    applyLayout(zoomedLayout(current, newScale, anchor), false);
}

QRectF PdfPageView::convertRectFromPage(const QRectF& pageRect) const
{
    return m_page ? pageRectToView(m_page->geometry, m_layout, pageRect) : QRectF();
}

QRectF PdfPageView::convertRectToPage(const QRectF& viewRect) const
{
    return m_page ? viewRectToPage(m_page->geometry, m_layout, viewRect) : QRectF();
}

QPointF PdfPageView::convertPointFromPage(const QPointF& pagePoint) const
{
    return convertRectFromPage(QRectF(pagePoint, QSizeF(0, 0))).topLeft();
}

QPointF PdfPageView::convertPointToPage(const QPointF& viewPoint) const
{
    return convertRectToPage(QRectF(viewPoint, QSizeF(0, 0))).topLeft();
}

QRectF PdfPageView::pageRectInView() const
{
    return m_page ? displayRectToView(m_layout, QRectF(QPointF(), m_layout.displaySize)) : QRectF();
}

ViewLayout PdfPageView::viewLayout() const
{
    return m_layout;
}

bool PdfPageView::isShowingSharpPage() const
{
    return m_lastPaintSharp;
}

PdfRenderer& PdfPageView::renderer() const
{
    return *m_renderer;
}

double PdfPageView::devicePixelRatioForRender() const
{
    return viewport()->devicePixelRatioF();
}

void PdfPageView::requestCurrentPage()
{
    requestSharpImage();
    updateBusyNotice();
}

void PdfPageView::requestSharpImage()
{
    if (!m_page) {
        m_wantedSize = {};
        return;
    }
    // Not before the view is shown: its size is not final yet, and a render
    // at another size would only delay the page. Showing asks.
    if (!viewport()->isVisible())
        return;
    const QSize wanted = boundedPixelSize(renderPixelSize(m_layout, devicePixelRatioForRender()));
    if (wanted == m_wantedSize && !m_image.isNull() && m_image.size() == wanted)
        return;
    if (wanted != m_wantedSize)
        m_lastPaintSharp = false; // what was painted has another size
    m_wantedSize = wanted;
    const QImage cached = m_renderer->cachedImage(m_page->index, wanted);
    if (!cached.isNull()) {
        m_image = cached;
        m_prefetchAfterPaint = true;
        viewport()->update();
        return;
    }
    // Until the sharp image comes, the last one of this page stands in.
    if (m_image.isNull())
        m_image = m_renderer->latestImage(m_page->index);
    m_renderer->request(m_page->index, wanted, devicePixelRatioForRender(), PdfRenderer::Priority::Visible);
}

void PdfPageView::prefetchNeighbours()
{
    // A document still being prepared would make this wait for it.
    if (!m_page || !m_document || !m_document->isPrepared())
        return;
    const double dpr = devicePixelRatioForRender();
    for (qint64 index : { m_page->index + 1, m_page->index - 1 }) {
        if (index < 0 || index >= m_document->pageCount())
            continue;
        const QSize size = boundedPixelSize(renderPixelSize(layoutFor(index, m_layout.scale), dpr));
        if (m_renderer->cachedImage(index, size).isNull())
            m_renderer->request(index, size, dpr, PdfRenderer::Priority::Prefetch);
    }
}

void PdfPageView::onPageRendered(qint64 pageIndex, const QImage& image)
{
    if (!m_page || pageIndex != m_page->index || image.size() != m_wantedSize)
        return;
    m_image = image;
    m_prefetchAfterPaint = true;
    updateBusyNotice();
    viewport()->update();
}

void PdfPageView::onPageFailed(qint64 pageIndex)
{
    if (!m_page || pageIndex != m_page->index)
        return;
    updateBusyNotice();
    viewport()->update();
}

// The busy notice waits for its delay from the moment the page is blank
// with its render pending.
void PdfPageView::updateBusyNotice()
{
    const bool pending = m_page && m_image.isNull() && !m_renderer->failure(m_page->index);
    if (!pending) {
        m_busyTimer.stop();
        m_busyNoticeDue = false;
    } else if (!m_busyNoticeDue && !m_busyTimer.isActive()) {
        m_busyTimer.start();
    }
    updateRetryButton();
}

// Under the notice, in the middle of the page's visible part.
void PdfPageView::updateRetryButton()
{
    const bool givenUp = m_page && m_renderer->failure(m_page->index) == PdfRenderer::Failure::TooExpensive;
    if (!givenUp) {
        if (m_retryButton)
            m_retryButton->hide();
        return;
    }
    if (!m_retryButton) {
        m_retryButton = new QPushButton(QStringLiteral("Erneut versuchen"), viewport());
        m_retryButton->setFocusPolicy(Qt::NoFocus);
        connect(m_retryButton, &QPushButton::clicked, this, [this] {
            if (!m_page)
                return;
            m_image = QImage();
            m_renderer->retry(m_page->index, m_wantedSize, devicePixelRatioForRender());
            updateBusyNotice();
            viewport()->update();
        });
    }
    const QRectF visible = pageRectInViewport(m_layout).intersected(QRectF(viewport()->rect()));
    m_retryButton->adjustSize();
    const QSize size = m_retryButton->sizeHint();
    m_retryButton->move(int(visible.center().x() - size.width() / 2.0), int(visible.center().y() + 28));
    m_retryButton->show();
}

QPushButton* PdfPageView::retryButton() const
{
    return m_retryButton && !m_retryButton->isHidden() ? m_retryButton : nullptr;
}

QString PdfPageView::pageNotice() const
{
    if (!m_page || (!m_image.isNull() && m_image.size() == m_wantedSize))
        return {};
    if (const auto failure = m_renderer->failure(m_page->index))
        return failureNotice(*failure);
    if (m_busyNoticeDue && m_image.isNull())
        return QStringLiteral("Seite wird dargestellt …");
    return {};
}

void PdfPageView::setBusyNoticeDelay(std::chrono::milliseconds delay)
{
    m_busyTimer.setInterval(delay);
}

// Quiet grey text in the middle of the page's visible part; over a stand-in
// image on a light band of its own.
void PdfPageView::drawNotice(QPainter& painter, const QRectF& pageArea, const QString& text, bool onImage)
{
    const QRectF visible = pageArea.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty())
        return;
    painter.save();
    if (onImage) {
        const QRectF band(visible.left(), visible.center().y() - 30, visible.width(), 60);
        painter.fillRect(band.intersected(visible), QColor(255, 255, 255, 225));
    }
    painter.setPen(QColor(96, 96, 96));
    painter.drawText(visible.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.restore();
}

void PdfPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (!m_page) {
        painter.fillRect(viewport()->rect(), Qt::black);
        m_lastPaintSharp = false;
        return;
    }
    // A device pixel ratio change (another screen) needs another image size.
    requestCurrentPage();

    // The page goes on whole device pixels, where the sharp render lands
    // unscaled; black and a grey edge line fill the rest. The viewport is
    // opaque, so they meet on whole pixels too: a fractional edge would leave
    // a column showing whatever was on screen there before.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QRectF pageRect = pageRectInViewport(m_layout);
    const QRect pagePixels(QPoint(int(std::lround(pageRect.left() * dpr)), int(std::lround(pageRect.top() * dpr))),
        renderPixelSize(m_layout, dpr));
    const QRectF pageArea(QPointF(pagePixels.topLeft()) / dpr, QSizeF(pagePixels.size()) / dpr);
    const QRect edge = pageArea.adjusted(-1, -1, 1, 1).toAlignedRect();
    QRegion around(viewport()->rect());
    around -= edge;
    for (const QRect& r : around)
        painter.fillRect(r, Qt::black);
    painter.fillRect(edge, QColor(128, 128, 128));
    const bool sharp = !m_image.isNull() && m_image.size() == m_wantedSize;
    if (sharp) {
        painter.save();
        painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        // In device pixels, with the source rectangle given, so the image's
        // own pixel ratio plays no part: changing it on the shared image
        // would copy all its pixels at every paint. Scaled only when the
        // render was capped in size.
        painter.drawImage(QRectF(pagePixels), m_image, QRectF(m_image.rect()));
        painter.restore();
    } else if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pageArea, m_image);
    } else {
        painter.fillRect(pageArea, Qt::white);
    }
    if (const QString notice = pageNotice(); !notice.isEmpty())
        drawNotice(painter, pageArea, notice, !m_image.isNull());
    m_lastPaintSharp = sharp;
    if (sharp && m_prefetchAfterPaint) {
        // Neighbours only once the page is painted, so their rendering never
        // competes with getting it on screen.
        m_prefetchAfterPaint = false;
        prefetchNeighbours();
    }
    emit pagePainted(m_page->index, sharp);
}

void PdfPageView::resizeEvent(QResizeEvent*)
{
    if (!m_page) {
        m_layout.viewportSize = viewport()->size();
        return;
    }
    ViewLayout layout = layoutFor(m_page->index, m_layout.scale);
    layout.scrollOffset = m_layout.scrollOffset;
    applyLayout(layout, false);
}

// The layouts have run when the view is shown, so its size is the one the
// first paint will have: asking now lets the worker render while the window
// paints the first time.
void PdfPageView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    requestCurrentPage();
}

void PdfPageView::scrollContentsBy(int, int)
{
    if (m_updatingScrollBars || !m_page)
        return;
    ViewLayout layout = m_layout;
    layout.scrollOffset = { horizontalScrollBar()->value(), verticalScrollBar()->value() };
    applyLayout(layout, false);
}

void PdfPageView::wheelEvent(QWheelEvent* event)
{
    if (!m_page) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        if (delta.y() != 0)
            zoomAround(m_layout.scale * std::pow(kZoomStep, delta.y() / double(wheelNotch)), event->position());
        event->accept();
        return;
    }
    const int dy = delta.y();
    if (dy == 0 || std::abs(delta.x()) > std::abs(dy)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Past the page's bottom (wheel down) or top (wheel up), a full notch of
    // further turning goes to the next or previous page.
    const QScrollBar* bar = verticalScrollBar();
    const WheelStep step = wheelNavigation(dy, m_wheelOverscroll, bar->value() <= bar->minimum(),
        bar->value() >= bar->maximum(), m_page->index, m_document->pageCount());
    m_wheelOverscroll = step.overscroll;
    if (step.scroll) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    if (step.turn)
        apply(*step.turn);
}

void PdfPageView::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomIn();
            return;
        case Qt::Key_Minus:
            zoomOut();
            return;
        case Qt::Key_0:
            resetZoom();
            return;
        default:
            break;
        }
    }
    if (m_page && m_document && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && navigate(*event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool PdfPageView::navigate(const QKeyEvent& event)
{
    const auto range = [](const QScrollBar* bar) {
        return ScrollRange { bar->value(), bar->minimum(), bar->maximum(), bar->singleStep(), bar->pageStep() };
    };
    const std::optional<NavigationStep> step = keyNavigation(event.key(), event.modifiers() & Qt::ShiftModifier,
        m_page->index, m_document->pageCount(), range(verticalScrollBar()), range(horizontalScrollBar()));
    if (!step)
        return false;
    apply(*step);
    return true;
}

void PdfPageView::apply(const NavigationStep& step)
{
    switch (step.kind) {
    case NavigationStep::Kind::Stay:
        break;
    case NavigationStep::Kind::ScrollVertical:
        verticalScrollBar()->setValue(step.scrollValue);
        break;
    case NavigationStep::Kind::ScrollHorizontal:
        horizontalScrollBar()->setValue(step.scrollValue);
        break;
    case NavigationStep::Kind::TurnPage:
        showPage(step.page, step.end == PageEnd::Bottom ? ScrollTo::Bottom : ScrollTo::Top);
        break;
    }
}

} // namespace markwell
