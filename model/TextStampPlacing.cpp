// SPDX-License-Identifier: GPL-3.0-or-later
// Placing, copying and saving text stamps in the window.
#include "model/TextStampPlacing.h"

#include "library/NumberCounter.h"
#include "library/StampLibrary.h"
#include "library/TextStampImage.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

namespace markwell {

namespace {

QStringList lineTexts(const TextStampDefinition& definition)
{
    // The result holds only each line's text, in line order, which is the form fieldUse takes.
    QStringList texts;
    for (const TextStampLine& line : definition.lines)
        texts << line.text;
    return texts;
}

// Width over height of the placement as the reader sees it: page-space
// extents turned with the page, as the saved copy fits the drawing.
double shownAspect(const PdfDocument& document, const StampItem& item)
{
    const std::optional<PdfPage> page = document.page(item.pageIndex);
    const QSizeF size = item.rect.normalized().size();
    // A rectangle with no area falls back to the stored ratio, which avoids a division by zero.
    if (size.isEmpty())
        return item.aspectRatio;
    // A page turned 90 or 270 degrees swaps the extents. For example, a 200 by 100 rectangle gives
    // 0.5 on such a page and 2 on an upright one. A missing page counts as upright.
    const bool turned = page && page->geometry.rotation % 180 != 0;
    return turned ? size.height() / size.width() : size.width() / size.height();
}

} // namespace

TextStampPlacing::TextStampPlacing(StampLibrary& library, TextStampStore::Clock clock)
    : m_library(library)
    , m_store(std::make_unique<TextStampStore>(library, std::move(clock)))
{
    m_store->refreshPreviews();
    m_store->followCounter();
    m_store->followClock();
}

std::optional<FieldRequest> TextStampPlacing::request(const QUuid& presetID) const
{
    // A preset without a text definition has nothing to ask.
    const std::optional<TextStampDefinition> definition = m_store->definition(presetID);
    if (!definition)
        return std::nullopt;
    const FieldUse use = fieldUse(lineTexts(*definition));
    FieldRequest request;
    request.presetID = presetID;
    request.free = use.free;
    // Initials are asked for only when a line uses them and the store holds none yet.
    request.askInitials = use.initials && m_store->initials().isEmpty();
    // With no free fields and no initials to ask, no request is made.
    if (request.free.isEmpty() && !request.askInitials)
        return std::nullopt;
    if (const std::optional<StampPreset> preset = m_library.preset(presetID))
        request.stampName = preset->displayName();
    request.lastValues = m_store->lastFieldValues();
    return request;
}

std::optional<TextStampSource> TextStampPlacing::source(
    const QUuid& presetID, const QHash<QString, QString>& answers, const QString& fileName)
{
    const std::optional<TextStampDefinition> definition = m_store->definition(presetID);
    if (!definition)
        return std::nullopt;
    const FieldUse use = fieldUse(lineTexts(*definition));
    QHash<QString, QString> free;
    // Only the definition's free field names are kept. An unanswered name gets an empty string,
    // and answers for other names are dropped.
    for (const QString& name : use.free)
        free.insert(name, answers.value(name));
    // Values are remembered only when the definition has free fields.
    if (!free.isEmpty())
        m_store->rememberFieldValues(free);
    TextStampSource source;
    source.definition = *definition;
    if (const std::optional<StampPreset> preset = m_library.preset(presetID))
        source.name = preset->displayName();
    source.values.now = m_store->now();
    source.values.initials = m_store->initials();
    source.values.fileName = fileName;
    source.values.free = free;
    return source;
}

QImage TextStampPlacing::image(const TextStampSource& source, qint64 pageIndex, qint64 pageCount) const
{
    // Drawing uses a copy with the current time, not the time of placing. The counter is only
    // peeked for that year, never taken.
    TextStampSource now = source;
    now.values.now = m_store->now();
    const RunningNumber next = NumberCounter(m_library.libraryRoot()).peek(now.values.now.date().year());
    return drawTextPlacement(now, pageIndex, pageCount, next);
}

QByteArray TextStampPlacing::picture(const TextStampSource& source, qint64 pageIndex, qint64 pageCount,
    double aspectRatio, const RunningNumber& next, const QDateTime& now, QHash<QString, QByteArray>& drawn) const
{
    TextStampSource at = source;
    at.values.now = now;
    const QStringList lines = filledLines(at, pageIndex, pageCount, next);
    // The key joins the filled lines, the aspect ratio to six significant digits and the encoded
    // definition, with control characters as separators. Equal keys reuse one picture.
    const QString key = lines.join(QChar(0x1F)) + QChar(0x1E) + QString::number(aspectRatio, 'g', 6) + QChar(0x1E)
        + encodeTextStamps({ source.definition });
    // Lookup order: first this pass's pictures, then those kept from the last pass. A kept picture
    // is copied into this pass's map so it survives the next replacement of m_pictures.
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    if (const auto earlier = m_pictures.constFind(key); earlier != m_pictures.constEnd())
        return drawn.insert(key, *earlier).value();
    // The placed rectangle's proportions around the natural size: the view
    // stretches the picture over the rectangle, the copy fits the drawing
    // into it, and so both show the same.
    const QSizeF natural = textStampSize(source.definition, lines);
    if (natural.isEmpty() || aspectRatio <= 0)
        return {};
    // The natural size is widened or heightened to the placed ratio. For example, a natural size
    // of 100 by 50 (ratio 2) becomes 200 by 50 at ratio 4, and 100 by 100 at ratio 1.
    const QSizeF box = natural.width() / natural.height() < aspectRatio
        ? QSizeF(natural.height() * aspectRatio, natural.height())
        : QSizeF(natural.width(), natural.width() / aspectRatio);
    const QImage image = renderTextStamp(source.definition, lines, textstamp::printPixelsPerPoint, box);
    const Result<QByteArray> png = encodePng(image);
    // A failed encoding returns an empty array, and callers skip empty pictures.
    if (!png)
        return {};
    return drawn.insert(key, *png).value();
}

QList<TextStampPlacing::PictureChange> TextStampPlacing::stalePictures(
    const PdfDocument& document, const StampPageMap& stampsByPage, const QDateTime& now)
{
    QList<PictureChange> changes;
    QHash<QString, QByteArray> drawn;
    std::optional<RunningNumber> next;
    for (const auto& [pageIndex, list] : stampsByPage) {
        for (const StampItem& item : list) {
            const auto source = m_sources.constFind(item.id());
            if (source == m_sources.constEnd())
                continue;
            // The counter is peeked at most once per pass, and only when some placement has a text
            // source.
            if (!next)
                next = NumberCounter(m_library.libraryRoot()).peek(now.date().year());
            const QByteArray png
                = picture(*source, pageIndex, document.pageCount(), shownAspect(document, item), *next, now, drawn);
            // Only pictures that differ from the placement's current image data are reported as
            // changes.
            if (!png.isEmpty() && png != item.imageData)
                changes.append({ pageIndex, item.id(), png });
        }
    }
    // Only what is shown now is kept.
    m_pictures = std::move(drawn);
    return changes;
}

void TextStampPlacing::copied(const QList<std::pair<QUuid, QUuid>>& copies,
    std::map<qint64, std::optional<QList<StampItem>>>& lists, const PdfDocument& document)
{
    // Only copies whose origin has a text source matter; if there are none, nothing is done.
    QHash<QUuid, QUuid> originOf;
    for (const auto& [copy, origin] : copies)
        if (m_sources.contains(origin))
            originOf.insert(copy, origin);
    if (originOf.isEmpty())
        return;
    QHash<QString, QByteArray> drawn;
    const QDateTime now = m_store->now();
    std::optional<RunningNumber> next;
    for (auto& [pageIndex, list] : lists) {
        // Pages whose planned list is nullopt have no placements to update.
        if (!list)
            continue;
        for (StampItem& item : *list) {
            const auto origin = originOf.constFind(item.id());
            if (origin == originOf.constEnd())
                continue;
            // Each copy gets its origin's source, so later passes of stalePictures and finish
            // treat it as a text stamp too.
            const TextStampSource source = m_sources.value(*origin);
            m_sources.insert(item.id(), source);
            // Only a definition whose field use has pages set is redrawn here; any other copy
            // keeps its origin's image data.
            if (!fieldUse(lineTexts(source.definition)).pages)
                continue;
            if (!next)
                next = NumberCounter(m_library.libraryRoot()).peek(now.date().year());
            const QByteArray png
                = picture(source, pageIndex, document.pageCount(), shownAspect(document, item), *next, now, drawn);
            // This writes into the caller's lists, so the redrawn pictures become part of the
            // planned change itself.
            if (!png.isEmpty())
                item.imageData = png;
        }
    }
    // The new pictures are added to the ones kept so far instead of replacing them, unlike
    // stalePictures.
    m_pictures.insert(drawn);
}

Result<FinishedCopy> TextStampPlacing::finish(
    const PdfDocument& document, const StampPageMap& stampsByPage, const QDateTime& now) const
{
    // The copy shows the time of its save, whenever the stamp was placed.
    TextStampSources sources = m_sources;
    // Working on a copy leaves the times in m_sources as they were.
    for (TextStampSource& source : sources)
        source.values.now = now;
    const QString root = m_library.libraryRoot();
    Result<FinishedCopy> finished = finishTextStamps(
        document, stampsByPage, sources, [root, year = now.date().year()]() -> Result<RunningNumber> {
            // Here the number is taken, not peeked, and only the first number in the returned list
            // is used. The lambda holds the root and year by value.
            Result<QList<RunningNumber>> taken = NumberCounter(root).take(year);
            if (!taken)
                return taken.error();
            return taken.value().first();
        });
    if (!finished)
        return finished;
    FinishedCopy copy = std::move(finished).value();
    // The entry records the same save time that every source was given above.
    copy.entry.savedAt = now;
    return copy;
}

QString TextStampPlacing::journal(const FinishedCopy& copy, const QString& source, const QString& output) const
{
    QString note = copy.entry.number.isEmpty() ? QString() : QStringLiteral("Eingangsnummer ") + copy.entry.number;
    // The library shows the next number at once, not when the folder is seen to change.
    if (!copy.entry.number.isEmpty())
        m_store->refreshPreviews();
    // Without a journal entry, only the number note is returned.
    if (!copy.journaled)
        return note;
    JournalEntry entry = copy.entry;
    // An invalid save time is replaced with the store's current time.
    if (!entry.savedAt.isValid())
        entry.savedAt = m_store->now();
    entry.source = source;
    entry.output = output;
    // The output file's hash is needed for the entry. If hashing fails, no append happens and the
    // hash error is the one reported.
    Result<QByteArray> hash = journal::sha256OfFile(output);
    Result<void> appended = hash ? Result<void>() : Result<void>(hash.error());
    if (hash) {
        entry.sha256 = hash.value();
        appended = appendToJournal(m_library.libraryRoot(), entry);
    }
    if (!appended)
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + appended.error().description();
    return note;
}

} // namespace markwell
