// SPDX-License-Identifier: GPL-3.0-or-later
// Renders pages of a PdfDocument to images on a worker thread and keeps the
// results in a memory-bounded cache. Lives on the UI thread; results arrive
// there through a queued signal.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <memory>

class QThread;

namespace markwell {

class PdfDocument;

class PdfRenderer : public QObject {
    Q_OBJECT
public:
    enum class Priority {
        Visible, // the page now shown: goes first; drops and cancels the work for every other page
        Prefetch, // rendered when nothing visible waits
    };

    explicit PdfRenderer(QObject* parent = nullptr);
    ~PdfRenderer() override;

    // Drops the cache and every pending render. The worker reads its own copy
    // of the document from document->data(); null shows nothing.
    void setDocument(std::shared_ptr<const PdfDocument> document);
    std::shared_ptr<const PdfDocument> document() const;

    // Asks for the page (0-based) as an image of exactly `pixelSize` device
    // pixels (the page as shown: crop box, turned by /Rotate). Only the newest
    // request per page counts: it replaces a queued one and cancels a running
    // render of the same page at another size. Pages outside the document
    // and images already cached are not rendered (check cachedImage() first:
    // no signal follows for those).
    void request(qint64 pageIndex, QSize pixelSize, qreal devicePixelRatio, Priority priority = Priority::Visible);

    // The cached image of the page at exactly this pixel size, or a null image.
    QImage cachedImage(qint64 pageIndex, QSize pixelSize) const;
    // The most recently rendered image of the page at any size, or a null
    // image; shown scaled while the sharp one is pending.
    QImage latestImage(qint64 pageIndex) const;

    // Memory budget of the cache in bytes (default 256 MiB). The least
    // recently used images go first; the newest image always stays.
    void setCacheBudget(qint64 bytes);
    qint64 cacheBudget() const;
    qint64 cacheBytes() const;

    // True when nothing is queued, running or waiting for delivery.
    bool isIdle() const;

signals:
    // A finished render, on the UI thread. `image` has its device pixel ratio set.
    void pageRendered(qint64 pageIndex, const QImage& image);

private:
    struct Shared;
    struct Cache;
    void deliver(quint64 generation, qint64 pageIndex, const QImage& image);
    static void runWorker(std::shared_ptr<Shared> shared, PdfRenderer* renderer);

    std::shared_ptr<Shared> m_shared; // shared with the worker thread
    std::unique_ptr<Cache> m_cache; // UI thread only
    std::shared_ptr<const PdfDocument> m_document;
    std::unique_ptr<QThread> m_thread;
};

} // namespace markwell
