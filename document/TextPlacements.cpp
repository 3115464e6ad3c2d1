// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing text stamps for their pages and for the saved copy.
#include "document/TextPlacements.h"

#include "library/TextStampImage.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

#include <QStringList>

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
            const QString key = lines.join(QChar(0x1F)) + QChar(0x1E) + QString::number(shown.width()) + QChar(0x1E)
                + QString::number(shown.height()) + QChar(0x1E) + encodeTextStamps({ source.definition });
            auto bytes = drawn.constFind(key);
            if (bytes == drawn.constEnd()) {
                const QImage image = renderTextStamp(source.definition, lines, textstamp::printPixelsPerPoint, shown);
                const Result<QByteArray> png = encodePng(image);
                if (!png)
                    return Error(ErrorKind::stampNotPrepared);
                bytes = drawn.insert(key, *png);
            }
            item.imageData = *bytes;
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
    copy.entry.pages = journal::pageListText(pages);
    copy.entry.stampName = names.join(QStringLiteral(", "));
    copy.entry.initials = initials.join(QStringLiteral(", "));
    return copy;
}

} // namespace markwell
