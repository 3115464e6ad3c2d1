// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing text stamps for their pages and for the saved copy.
#include "document/TextPlacements.h"

#include "library/TextStampImage.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace markwell {

namespace {

QStringList lineTexts(const TextStampDefinition& definition)
{
    QStringList texts;
    for (const TextStampLine& line : definition.lines)
        texts << line.text;
    return texts;
}

// The number as the first {Nr} of the definition prints it.
QString numberText(const TextStampDefinition& definition, const RunningNumber& number)
{
    for (const TextStampLine& line : definition.lines)
        for (const FieldReference& reference : fieldsIn(line.text))
            if (reference.name == field::number)
                return formatRunningNumber(number, number.year, reference.format);
    return formatRunningNumber(number, number.year, {});
}

// Which lines show the page number: the copy draws those in characters.
QList<bool> linesWithPageNumber(const TextStampDefinition& definition)
{
    QList<bool> apart;
    bool any = false;
    for (const TextStampLine& line : definition.lines) {
        const QList<FieldReference> fields = fieldsIn(line.text);
        apart.append(std::any_of(fields.cbegin(), fields.cend(),
            [](const FieldReference& reference) { return reference.name == field::page; }));
        any = any || apart.last();
    }
    return any ? apart : QList<bool>();
}

// The pieces of a copy's text stamps: their images, each once, and the
// placements drawn from them.
class CopyPieces {
public:
    // `item` drawn in pieces: false when an image cannot be drawn.
    bool draw(StampItem& item, const TextStampSource& source, const QStringList& lines, const QSizeF& shown,
        const QList<bool>& apart)
    {
        const QString table = QString::fromUtf8(encodeTextStamps({ source.definition })) + QChar(0x1E)
            + QString::number(shown.width()) + QChar(0x1E) + QString::number(shown.height());
        QHash<QString, QImage>& images = m_drawn[table];
        const TextStampPieces drawn
            = renderTextStampPieces(source.definition, lines, textstamp::printPixelsPerPoint, shown, apart, images);
        if (drawn.canvas.isEmpty())
            return false;
        const double height = drawn.canvas.height();
        StampPieces pieces;
        pieces.canvas = QSizeF(drawn.canvas);
        for (const TextStampPiece& piece : drawn.pieces) {
            const QString key = table + QChar(0x1D) + piece.image;
            auto index = m_index.constFind(key);
            if (index == m_index.cend()) {
                const QImage image = images.value(piece.image);
                const Result<QByteArray> png = encodePng(image);
                if (!png)
                    return false;
                index = m_index.insert(key, m_images.size());
                m_images.append(*png);
            }
            // Canvas pixels y up; a hundredth of a pixel is finer than
            // any printer, and short numbers keep each page's drawing small.
            const QRectF& r = piece.rect;
            const auto rounded = [](double value) { return std::round(value * 100) / 100; };
            pieces.pieces.append({ *index,
                QRectF(rounded(r.x()), rounded(height - r.bottom()), rounded(r.width()), rounded(r.height())) });
        }
        item.pieces = std::move(pieces);
        m_items.append(&item);
        return true;
    }

    // Gives every placement drawn in pieces the one list of images.
    void finish()
    {
        const auto images = std::make_shared<const QList<QByteArray>>(m_images);
        for (StampItem* item : m_items)
            item->pieces->images = images;
    }

private:
    QHash<QString, QHash<QString, QImage>> m_drawn; // by definition and size
    QHash<QString, qsizetype> m_index;
    QList<QByteArray> m_images;
    QList<StampItem*> m_items;
};

} // namespace

QStringList filledLines(
    const TextStampSource& source, qint64 pageIndex, qint64 pageCount, const std::optional<RunningNumber>& number)
{
    FieldValues values = source.values;
    values.page = pageIndex + 1;
    values.pageCount = pageCount;
    values.number = number;
    return expandFields(lineTexts(source.definition), values);
}

QImage drawTextPlacement(const TextStampSource& source, qint64 pageIndex, qint64 pageCount,
    const std::optional<RunningNumber>& number, const std::optional<QSizeF>& size)
{
    return renderTextStamp(
        source.definition, filledLines(source, pageIndex, pageCount, number), textstamp::printPixelsPerPoint, size);
}

Result<FinishedCopy> finishTextStamps(const PdfDocument& document, const StampPageMap& stampsByPage,
    const TextStampSources& sources, const std::function<Result<RunningNumber>()>& takeNumber)
{
    FinishedCopy copy;
    copy.stampsByPage = stampsByPage;
    QStringList names;
    QStringList initials;
    QList<qint64> pages;
    QHash<QString, QByteArray> drawn; // filled lines and pixel size to PNG bytes
    CopyPieces pieces;
    const qint64 pageCount = document.pageCount();

    for (auto& [pageIndex, list] : copy.stampsByPage) {
        const std::optional<PdfPage> page = document.page(pageIndex);
        for (StampItem& item : list) {
            const auto found = sources.constFind(item.id());
            if (found == sources.constEnd() || !page)
                continue;
            const TextStampSource& source = *found;
            const FieldUse use = fieldUse(lineTexts(source.definition));
            if (use.number && !copy.number) {
                Result<RunningNumber> taken = takeNumber ? takeNumber() : Error(ErrorKind::counterUnusable);
                if (!taken)
                    return taken.error();
                copy.number = taken.value();
                copy.entry.number = numberText(source.definition, *copy.number);
            }
            // The size the reader sees: page-space extents turned with the page.
            const bool turned = page->geometry.rotation % 180 != 0;
            const QRectF rect = item.rect.normalized();
            const QSizeF shown = turned ? rect.size().transposed() : rect.size();
            const QStringList lines = filledLines(source, pageIndex, pageCount, copy.number);
            // A page number differs from page to page: the rest of the stamp
            // is drawn once, the number's line in characters shared by all
            // pages, so a copy of a thousand pages does not hold a thousand
            // pictures.
            if (const QList<bool> apart = linesWithPageNumber(source.definition); !apart.isEmpty()) {
                if (!pieces.draw(item, source, lines, shown, apart))
                    return Error(ErrorKind::stampNotPrepared);
            } else {
                const QString key = lines.join(QChar(0x1F)) + QChar(0x1E) + QString::number(shown.width()) + QChar(0x1E)
                    + QString::number(shown.height()) + QChar(0x1E) + encodeTextStamps({ source.definition });
                auto bytes = drawn.constFind(key);
                if (bytes == drawn.constEnd()) {
                    const QImage image
                        = renderTextStamp(source.definition, lines, textstamp::printPixelsPerPoint, shown);
                    const Result<QByteArray> png = encodePng(image);
                    if (!png)
                        return Error(ErrorKind::stampNotPrepared);
                    bytes = drawn.insert(key, *png);
                }
                item.imageData = *bytes;
            }
            if (use.number || use.dateOrTime) {
                copy.journaled = true;
                pages.append(pageIndex);
                if (!names.contains(source.name))
                    names.append(source.name);
                if (use.initials && !source.values.initials.isEmpty() && !initials.contains(source.values.initials))
                    initials.append(source.values.initials);
            }
        }
    }
    pieces.finish();
    copy.entry.pages = journal::pageListText(pages);
    copy.entry.stampName = names.join(QStringLiteral(", "));
    copy.entry.initials = initials.join(QStringLiteral(", "));
    return copy;
}

} // namespace markwell
