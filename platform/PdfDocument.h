// SPDX-License-Identifier: GPL-3.0-or-later
// An open PDF document: page count, pages and their geometry. One instance
// serves the exporter (qpdf) and the on-screen renderer (poppler), which both
// read the file's bytes as they were at open, so writing over the source file
// later never disturbs the open document.
#pragma once

#include "platform/Error.h"
#include "platform/PageGeometry.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace markwell {

// A page of a document: its index and geometry. Two pages are the same page
// when their indexes are equal and they come from the same document.
struct PdfPage {
    qint64 index = 0;
    PageGeometry geometry;

    QRectF mediaBox() const { return geometry.mediaBox; }

    friend bool operator==(const PdfPage&, const PdfPage&) = default;
};

class PdfDocument {
public:
    // Opens and parses the file, with `password` where it needs one. Fails
    // with pdfUnreadable (with the system's reason) when the file cannot be
    // read, pdfEncrypted when it needs a password and none was given,
    // pdfWrongPassword when the given one does not open it, pdfNotPdf when
    // it does not start like a PDF and cannot be read as one, and
    // pdfDamaged when it does but neither it nor its repair yields a page
    // tree.
    //
    // A file that opens only after repair, or whose page tree needs mending
    // (counts that lie, a page listed twice, a catalog that is not an
    // object of its own), is rewritten once here with everything it holds,
    // encryption included; from then on that rewrite is the document's
    // bytes, for the screen and for the stamped copy alike, so both see the
    // same pages in the same order.
    static Result<std::shared_ptr<PdfDocument>> open(const QString& path, const QString& password = {});
    // The same from bytes already in memory; `path` only names the source.
    static Result<std::shared_ptr<PdfDocument>> openData(
        const QByteArray& bytes, const QString& path = {}, const QString& password = {});
    // Opens for showing at once: the file and its first page are read on
    // this thread, everything else (every page's geometry, the check of the
    // page tree, the structure the exporter writes from) is prepared on
    // another. Until it is ready, pageCount() is the count the page tree
    // states, page(0) is known, and page(), data() and impl() of anything
    // else wait for it. A file qpdf had to repair, one whose first page is
    // not plainly the first leaf of its page tree, and one opened with a
    // password are opened as open() does. A page tree found to need mending
    // while preparing is mended then: data() is the rewrite from then on.
    // Fails as open() does.
    static Result<std::shared_ptr<PdfDocument>> openForViewing(const QString& path, const QString& password = {});
    // openForViewing(path) in two steps, for a caller that hands the bytes
    // on before they are parsed: the file as openForViewing reads it (fails
    // with pdfUnreadable), then the document from those bytes. When the
    // document shows those bytes unchanged, displayData() is `bytes` itself
    // (the same buffer).
    static Result<QByteArray> readFile(const QString& path);
    static Result<std::shared_ptr<PdfDocument>> openDataForViewing(const QByteArray& bytes, const QString& path);

    // False while openForViewing's preparation runs.
    bool isPrepared() const;
    void waitUntilPrepared() const;
    // Finishes once the document is prepared (at once when it is), for a
    // watcher that must not block a thread meanwhile.
    QFuture<void> preparation() const;
    // Why the preparation failed, once prepared; the document then has
    // only its first page.
    std::optional<Error> preparationError() const;

    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    QString filePath() const;
    // The file's bytes as read at open, or their repaired rewrite
    // (implicitly shared, never copied). Waits until the document is
    // prepared.
    const QByteArray& data() const;
    // The same document for a renderer, fixed from the open on: data() as
    // it was then, or, when it needed a user password, its decrypted
    // rewrite.
    const QByteArray& displayData() const;
    // Whether data() is a repaired rewrite rather than the file's bytes.
    // Waits until the document is prepared.
    bool wasRepaired() const;

    qint64 pageCount() const;
    // The page, or empty when index is outside 0 … pageCount() - 1.
    std::optional<PdfPage> page(qint64 index) const;
    qint64 indexForPage(const PdfPage& page) const { return page.index; }

    // Implementation access for the platform layer (exporter, renderer);
    // waits until the document is prepared.
    struct Impl;
    Impl& impl() const;

private:
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace markwell
