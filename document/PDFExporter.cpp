// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the page map into image drawings and has the platform write them.
#include "document/PDFExporter.h"

#include "platform/IoError.h"
#include "platform/PdfDocument.h"
#include "platform/PdfSignatures.h"
#include "platform/PdfStamper.h"
#include "platform/WrittenPdfCheck.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <cmath>

namespace markwell {

namespace {

// Refuses NaN or infinite coordinates and a zero width or height; only zero is tested, so a
// negative width or height still passes.
bool isDrawable(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && rect.width() != 0 && rect.height() != 0;
}

// Numbers each distinct image once. Copies of one placement share their
// buffer, so most look-ups end at the pointer check.
class ImageTable {
public:
    // Looks up the placement's image bytes through the overload below.
    qsizetype indexFor(const StampItem& item) { return indexFor(item.imageData); }

    qsizetype indexFor(const QByteArray& bytes)
    {
        // The key is the buffer's address and length, so copies sharing one buffer match here
        // without hashing their contents. Equal bytes held in separate buffers get different keys
        // and meet only in m_byBytes.
        const auto key = std::make_pair(bytes.constData(), bytes.size());
        if (const auto it = m_byBuffer.constFind(key); it != m_byBuffer.cend())
            return *it;
        // Falls back to comparing contents; -1 marks bytes not seen before. A new image takes the
        // current count as its index, so indexes run 0, 1, 2… in order of first appearance and
        // equal positions in m_bytes.
        qsizetype index = m_byBytes.value(bytes, -1);
        if (index < 0) {
            index = m_bytes.size();
            m_bytes.append(bytes);
            m_byBytes.insert(bytes, index);
        }
        // The buffer key is recorded even when the contents were already known, so the next copy
        // of this buffer ends at the address check.
        m_byBuffer.insert(key, index);
        return index;
    }

    // The distinct images in index order; save hands this list to the encoder, so a drawing's
    // index refers to the same position.
    const QList<QByteArray>& bytes() const { return m_bytes; }

private:
    // One entry per distinct image content; position is the index.
    QList<QByteArray> m_bytes;
    // Buffer address and length mapped to an index.
    QHash<std::pair<const char*, qsizetype>, qsizetype> m_byBuffer;
    // Full image contents mapped to an index.
    QHash<QByteArray, qsizetype> m_byBytes;
};

// A stamp drawn in pieces: its pieces' images numbered in `images` (the
// whole set its pages draw from, once per set), each piece's rectangle as a
// matrix in canvas pixels.
void addPieces(PdfImageDrawing& drawing, const StampPieces& pieces, ImageTable& images,
    QHash<const QList<QByteArray>*, QList<qsizetype>>& numbered)
{
    // Without an image set, nothing is numbered and no parts are added.
    if (!pieces.images)
        return;
    // Sets are keyed by the shared list's address, so stamps sharing one set number it once per
    // save. Entry i holds the table index of the set's image i.
    auto set = numbered.find(pieces.images.get());
    if (set == numbered.end()) {
        QList<qsizetype> indexes;
        for (const QByteArray& bytes : *pieces.images)
            indexes.append(images.indexFor(bytes));
        set = numbered.insert(pieces.images.get(), indexes);
    }
    // Numbering happens before this check, so the set's indexes are cached for later stamps even
    // when this canvas cannot be drawn.
    if (!isDrawable(QRectF(QPointF(), pieces.canvas)))
        return;
    drawing.named = *set;
    // Maps canvas pixels onto the unit square: a 400×100 canvas gives scales 0.0025 and 0.01, so
    // canvas point (200, 50) becomes (0.5, 0.5).
    drawing.partSpace = QTransform::fromScale(1 / pieces.canvas.width(), 1 / pieces.canvas.height());
    for (const StampPieces::Piece& piece : pieces.pieces) {
        // A piece naming an image outside the set, or with an undrawable rectangle, is skipped;
        // the other pieces are still drawn.
        if (piece.image < 0 || piece.image >= set->size() || !isDrawable(piece.rect))
            continue;
        const QRectF& r = piece.rect;
        // The matrix sends the unit square onto the piece's rectangle: for rect (10, 20, 100, 50),
        // (0,0) goes to (10,20) and (1,1) to (110,70).
        drawing.parts.append({ set->at(piece.image), QTransform(r.width(), 0, 0, r.height(), r.x(), r.y()) });
    }
}

// The bytes of a file still being written, read through its descriptor
// (QSaveFile's device is write-only).
QByteArray writtenBytes(const QFileDevice& file)
{
    // Opens the already open temporary file a second time, read-only, through the process's
    // descriptor link; if that open fails the result is empty.
    QFile again(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
    if (!again.open(QIODevice::ReadOnly))
        return {};
    return again.readAll();
}

} // namespace

namespace PDFExporter {

QString ExportReport::notice() const
{
    // Sentences are joined with single spaces in a fixed order: repair, flattened annotations,
    // hard masks, opaque ink, signatures. A count of exactly 1 takes the singular sentence; 0 adds
    // nothing.
    QStringList parts;
    if (rewritten)
        parts << QStringLiteral("Die Quelldatei war beschädigt und wurde repariert neu geschrieben.");
    if (flattenedAnnotations == 1)
        parts << QStringLiteral("1 Anmerkung unter einem Stempel wurde in die Seite übernommen.");
    else if (flattenedAnnotations > 1)
        parts << QStringLiteral("%1 Anmerkungen unter Stempeln wurden in die Seite übernommen.")
                     .arg(flattenedAnnotations);
    if (hardMasks)
        parts << QStringLiteral("PDF/A-1: transparente Stempel haben harte Kanten.");
    if (opaqueInk)
        parts << QStringLiteral("PDF/A-1: Deckkraft und Multiplizieren sind nicht erlaubt; die Stempel sind deckend.");
    if (signaturesKept == 1)
        parts << QStringLiteral("Signatur bleibt gültig, Stempel als Anmerkung angefügt.");
    else if (signaturesKept > 1)
        parts << QStringLiteral("%1 Signaturen bleiben gültig, Stempel als Anmerkungen angefügt.").arg(signaturesKept);
    return parts.join(QLatin1Char(' '));
}

// Steps run in order: open the temporary file, build the job, write, flush, check, check
// signatures, commit. Every early return comes before commit, and QSaveFile discards an
// uncommitted file, so `to` keeps its old contents.
Result<ExportReport> save(
    const PdfDocument& document, const StampPageMap& stampsByPage, const QString& to, const ExportOptions& options)
{
    QSaveFile file(to);
    // errno is cleared so that ioErrorText reports only this call's failure; the same is done
    // before flush and commit.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return Error(ErrorKind::couldNotCreateConsumer, ioErrorText(file, errno));

    PdfStampJob job;
    ImageTable images;
    QHash<const QList<QByteArray>*, QList<qsizetype>> pieceSets;
    for (const auto& [pageIndex, stamps] : stampsByPage) {
        const auto page = document.page(pageIndex);
        if (!page)
            continue;
        QList<PdfImageDrawing> drawings;
        // Drawings keep the placements' list order, so a later stamp is painted over an earlier
        // one.
        for (const StampItem& stamp : stamps) {
            if (!isDrawable(stamp.rect))
                continue;
            const StampLook look = normalizedLook(stamp.look);
            // A stamp with pieces takes image -1 and is drawn only through its parts; any other
            // stamp takes its table index.
            PdfImageDrawing drawing { .image = stamp.pieces ? -1 : images.indexFor(stamp),
                .matrix = stampImageMatrix(page->geometry, stamp.rect, look.rotation),
                .opacity = look.opacity,
                .blend = look.blend,
                .parts = {},
                .partSpace = {},
                .named = {} };
            if (stamp.pieces)
                addPieces(drawing, *stamp.pieces, images, pieceSets);
            drawings.append(std::move(drawing));
        }
        // Pages where no stamp is drawable get no entry in the job.
        if (!drawings.isEmpty())
            job.drawingsByPage.emplace(pageIndex, std::move(drawings));
    }

    // Encoded once per process and image; a save with the same stamp as an
    // earlier one reuses the streams.
    job.images = EncodedImageCache::shared().encoded(images.bytes());
    job.asAnnotations = options.asAnnotations;
    const Result<PdfStampOutcome> written = writeStampedPdf(document, job, file);
    if (!written)
        return written.error();
    errno = 0;
    // Flushing first lets the check and writtenBytes read everything written so far.
    if (!file.flush())
        return Error(ErrorKind::couldNotWriteFile, ioErrorText(file, errno));
    if (const Result<void> checked = checkWrittenPdf(file, written.value().expected); !checked)
        return checked.error();
    int signaturesKept = 0;
    // Only signed sources are checked against a validator; otherwise signaturesKept stays 0.
    if (written.value().signedSource) {
        const Result<void> kept = checkSignaturesKept(document.data(), writtenBytes(file), &signaturesKept);
        if (!kept)
            return kept.error();
    }
    errno = 0;
    if (!file.commit())
        return Error(ErrorKind::couldNotWriteFile, ioErrorText(file, errno));
    return ExportReport { .flattenedAnnotations = written.value().flattenedAnnotations,
        .hardMasks = written.value().hardMasks,
        .opaqueInk = written.value().opaqueInk,
        .rewritten = document.wasRepaired(),
        .signaturesKept = signaturesKept };
}

} // namespace PDFExporter

} // namespace markwell
