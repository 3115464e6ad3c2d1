// SPDX-License-Identifier: GPL-3.0-or-later
// Page thumbnails and stamp counts as an item model.
#include "ui/PageThumbnailModel.h"

#include "model/PlacementModel.h"
#include "platform/PdfDocument.h"
#include "platform/PdfRenderer.h"

#include <algorithm>
#include <cmath>

namespace markwell {

namespace {

// Thumbnails kept, in bytes: a few hundred pages' worth.
constexpr qint64 kThumbnailBytes = qint64(16) * 1024 * 1024;

} // namespace

QSizeF thumbnailSize(const QSizeF& displaySize, const QSizeF& box)
{
    if (!(displaySize.width() > 0) || !(displaySize.height() > 0))
        return box;
    const double scale = std::min(box.width() / displaySize.width(), box.height() / displaySize.height());
    return { std::max(1.0, displaySize.width() * scale), std::max(1.0, displaySize.height() * scale) };
}

PageThumbnailModel::PageThumbnailModel(const PlacementModel& placements, QObject* parent)
    : QAbstractListModel(parent)
    , m_placements(placements)
    , m_renderer(std::make_unique<PdfRenderer>())
{
    m_images.setMaxCost(kThumbnailBytes);
    // The thumbnails are kept here; the renderer's own cache only needs the
    // image on its way.
    m_renderer->setCacheBudget(1);
    connect(m_renderer.get(), &PdfRenderer::pageRendered, this, &PageThumbnailModel::onRendered);
    connect(m_renderer.get(), &PdfRenderer::pageFailed, this, [this](qint64 pageIndex) {
        m_pending.remove(int(pageIndex));
        const QModelIndex changed = index(int(pageIndex));
        if (changed.isValid())
            emit dataChanged(changed, changed, { ThumbnailRole });
    });
    connect(&placements, &PlacementModel::pageStampsChanged, this, &PageThumbnailModel::onPageStampsChanged);
    connect(&placements, &PlacementModel::stampsReset, this, &PageThumbnailModel::onStampsReset);
    // No signal says when a document is prepared; a slow look suffices.
    m_preparedPoll.setInterval(100);
    connect(&m_preparedPoll, &QTimer::timeout, this, [this] {
        if (!m_document || !m_document->isPrepared())
            return;
        m_preparedPoll.stop();
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), { DisplaySizeRole });
        issueRequests();
    });
}

PageThumbnailModel::~PageThumbnailModel() = default;

void PageThumbnailModel::setDocument(std::shared_ptr<PdfDocument> document)
{
    if (document == m_document)
        return;
    beginResetModel();
    m_document = std::move(document);
    m_images.clear();
    m_pending.clear();
    m_everRequested.clear();
    m_wantedFirst = 0;
    m_wantedLast = -1;
    // The worker parses a document as soon as it has one; that waits until
    // the page view's first page is on screen.
    m_held = true;
    m_preparedPoll.stop();
    m_renderer->setDocument(nullptr);
    endResetModel();
}

void PageThumbnailModel::setThumbnailBox(const QSizeF& box, qreal devicePixelRatio)
{
    if (box == m_box && devicePixelRatio == m_devicePixelRatio)
        return;
    m_box = box;
    m_devicePixelRatio = devicePixelRatio;
    m_images.clear();
    m_pending.clear();
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), { ThumbnailRole });
    issueRequests();
}

void PageThumbnailModel::setRenderingHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (!held && m_document && m_renderer->document() != m_document)
        m_renderer->setDocument(m_document);
    issueRequests();
}

void PageThumbnailModel::requestThumbnails(int first, int last)
{
    m_wantedFirst = std::max(0, first);
    m_wantedLast = std::min(last, rowCount() - 1);
    issueRequests();
}

QSize PageThumbnailModel::pixelSize(int row) const
{
    const std::optional<PdfPage> page = m_document ? m_document->page(row) : std::nullopt;
    if (!page)
        return {};
    const QSizeF size = thumbnailSize(displaySize(page->geometry), m_box) * m_devicePixelRatio;
    return { std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))) };
}

// A document opened for viewing knows only its first page until it is
// prepared; asking for another would wait for that on the UI thread.
bool PageThumbnailModel::pageKnown(int row) const
{
    return row == 0 || (m_document && m_document->isPrepared());
}

void PageThumbnailModel::issueRequests()
{
    if (m_held || !m_document || m_wantedLast < m_wantedFirst)
        return;
    if (!m_document->isPrepared() && !m_preparedPoll.isActive())
        m_preparedPoll.start();
    const auto wanted = [this](int row) { return row >= m_wantedFirst && row <= m_wantedLast; };
    const bool stale = std::any_of(m_pending.cbegin(), m_pending.cend(), [&](int row) { return !wanted(row); });
    // Rows scrolled away are dropped by asking for the first wanted row as
    // the renderer's visible page, which empties its queue; the others
    // follow. Without such rows, only what is missing is added.
    if (stale)
        m_pending.clear();
    bool first = stale;
    for (int row = m_wantedFirst; row <= m_wantedLast; ++row) {
        if (!pageKnown(row) || m_images.contains(row) || m_pending.contains(row) || m_renderer->failure(row))
            continue;
        m_renderer->request(row, pixelSize(row), m_devicePixelRatio,
            first ? PdfRenderer::Priority::Visible : PdfRenderer::Priority::Prefetch);
        m_pending.insert(row);
        m_everRequested.insert(row);
        first = false;
    }
}

void PageThumbnailModel::onRendered(qint64 pageIndex, const QImage& image)
{
    const int row = int(pageIndex);
    m_pending.remove(row);
    if (row < 0 || row >= rowCount() || image.size() != pixelSize(row))
        return;
    m_images.insert(row, new QImage(image), std::max<qint64>(1, image.sizeInBytes()));
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, { ThumbnailRole });
}

void PageThumbnailModel::onPageStampsChanged(qint64 pageIndex)
{
    const QModelIndex changed = index(int(pageIndex));
    if (changed.isValid())
        emit dataChanged(changed, changed, { StampCountRole, Qt::ToolTipRole });
}

void PageThumbnailModel::onStampsReset()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), { StampCountRole, Qt::ToolTipRole });
}

int PageThumbnailModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_document)
        return 0;
    return int(std::min<qint64>(m_document->pageCount(), std::numeric_limits<int>::max()));
}

int PageThumbnailModel::stampCount(int row) const
{
    return int(m_placements.stampsOnPage(row).size());
}

QImage PageThumbnailModel::thumbnail(int row) const
{
    const QImage* image = m_images.object(row);
    return image ? *image : QImage();
}

QVariant PageThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(row + 1);
    case Qt::ToolTipRole: {
        const int count = stampCount(row);
        const QString page = QStringLiteral("Seite %1").arg(row + 1);
        if (count == 0)
            return page;
        return page + (count == 1 ? QStringLiteral(": 1 Stempel") : QStringLiteral(": %1 Stempel").arg(count));
    }
    case StampCountRole:
        return stampCount(row);
    case ThumbnailRole:
        return thumbnail(row);
    case DisplaySizeRole: {
        if (!pageKnown(row))
            return QSizeF(); // drawn as the box until known
        const std::optional<PdfPage> page = m_document->page(row);
        return page ? displaySize(page->geometry) : QSizeF();
    }
    default:
        return {};
    }
}

} // namespace markwell
