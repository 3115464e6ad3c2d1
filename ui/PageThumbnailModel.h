// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of the open document as an item model for the page overview:
// a small thumbnail per page, rendered lazily by a worker of its own, and
// the number of stamps each page carries.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSet>
#include <QSizeF>
#include <QTimer>

#include <memory>

namespace markwell {

class PdfDocument;
class PdfRenderer;
class PlacementModel;

// The page's thumbnail size (logical pixels): `displaySize` scaled to fit
// `box`, aspect ratio kept, at least 1 × 1; the box itself for an empty page.
QSizeF thumbnailSize(const QSizeF& displaySize, const QSizeF& box);

// One row per page. Thumbnails come only for the rows a view asks for
// (requestThumbnails(), with the rows it shows), from a renderer of their
// own, so they never replace or cancel what the page view renders; while
// held, nothing is rendered at all (the page view's first page goes first).
// Stamp counts follow the placements' signals, undo and redo included.
class PageThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        StampCountRole = Qt::UserRole + 1, // int: placements on the page
        ThumbnailRole, // QImage, null until rendered; device pixel ratio set
        DisplaySizeRole, // QSizeF: the page as shown, points
    };

    // Default box of a thumbnail, logical pixels.
    static constexpr QSizeF defaultBox { 72, 96 };

    explicit PageThumbnailModel(const PlacementModel& placements, QObject* parent = nullptr);
    ~PageThumbnailModel() override;

    // Another document: every row anew, thumbnails dropped, rendering held.
    void setDocument(std::shared_ptr<PdfDocument> document);
    // Box and device pixel ratio of the thumbnails; a change drops them.
    void setThumbnailBox(const QSizeF& box, qreal devicePixelRatio);
    QSizeF thumbnailBox() const { return m_box; }

    // Held, nothing is handed to the renderer; rows asked for meanwhile are
    // rendered once released.
    void setRenderingHeld(bool held);
    bool isRenderingHeld() const { return m_held; }
    // The rows `first` … `last` are on screen: renders those without a
    // thumbnail, and nothing that was asked for before and is off screen now.
    void requestThumbnails(int first, int last);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int stampCount(int row) const;
    QImage thumbnail(int row) const;
    // Rows handed to the renderer since the document was set (for tests
    // that check laziness).
    const QSet<int>& renderedRows() const { return m_everRequested; }
    PdfRenderer& renderer() const { return *m_renderer; }

private:
    void issueRequests();
    void onRendered(qint64 pageIndex, const QImage& image);
    void onPageStampsChanged(qint64 pageIndex);
    void onStampsReset();
    QSize pixelSize(int row) const;
    bool pageKnown(int row) const;

    const PlacementModel& m_placements;
    std::unique_ptr<PdfRenderer> m_renderer;
    std::shared_ptr<PdfDocument> m_document;
    QSizeF m_box = defaultBox;
    qreal m_devicePixelRatio = 1;
    bool m_held = true;
    int m_wantedFirst = 0;
    int m_wantedLast = -1;
    QCache<int, QImage> m_images; // cost: bytes
    QTimer m_preparedPoll; // runs while rows wait for the document's preparation
    QSet<int> m_pending; // handed to the renderer, not yet back
    QSet<int> m_everRequested;
};

} // namespace markwell
