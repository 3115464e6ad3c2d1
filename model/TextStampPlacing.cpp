// SPDX-License-Identifier: GPL-3.0-or-later
// Placing, copying and saving text stamps in the window.
#include "model/TextStampPlacing.h"

#include "library/NumberCounter.h"
#include "library/StampLibrary.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

namespace markwell {

namespace {

QStringList lineTexts(const TextStampDefinition& definition)
{
    QStringList texts;
    for (const TextStampLine& line : definition.lines)
        texts << line.text;
    return texts;
}

} // namespace

TextStampPlacing::TextStampPlacing(StampLibrary& library, TextStampStore::Clock clock)
    : m_library(library)
    , m_store(std::make_unique<TextStampStore>(library, std::move(clock)))
{
    m_store->refreshPreviews();
    m_store->followCounter();
}

std::optional<FieldRequest> TextStampPlacing::request(const QUuid& presetID) const
{
    const std::optional<TextStampDefinition> definition = m_store->definition(presetID);
    if (!definition)
        return std::nullopt;
    const FieldUse use = fieldUse(lineTexts(*definition));
    FieldRequest request;
    request.presetID = presetID;
    request.free = use.free;
    request.askInitials = use.initials && m_store->initials().isEmpty();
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
    for (const QString& name : use.free)
        free.insert(name, answers.value(name));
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
    const int year = source.values.now.date().year();
    const RunningNumber next = NumberCounter(m_library.libraryRoot()).peek(year);
    return drawTextPlacement(source, pageIndex, pageCount, next);
}

void TextStampPlacing::copied(const QList<std::pair<QUuid, QUuid>>& copies,
    std::map<qint64, std::optional<QList<StampItem>>>& lists, const PdfDocument& document)
{
    QHash<QUuid, QUuid> originOf;
    for (const auto& [copy, origin] : copies)
        if (m_sources.contains(origin))
            originOf.insert(copy, origin);
    if (originOf.isEmpty())
        return;
    for (auto& [pageIndex, list] : lists) {
        if (!list)
            continue;
        for (StampItem& item : *list) {
            const auto origin = originOf.constFind(item.id());
            if (origin == originOf.constEnd())
                continue;
            const TextStampSource source = m_sources.value(*origin);
            m_sources.insert(item.id(), source);
            if (!fieldUse(lineTexts(source.definition)).pages)
                continue;
            const QImage redrawn = image(source, pageIndex, document.pageCount());
            if (const std::optional<QByteArray> png = redrawn.isNull() ? std::nullopt : encodePng(redrawn))
                item.imageData = *png;
        }
    }
}

Result<FinishedCopy> TextStampPlacing::finish(const PdfDocument& document, const StampPageMap& stampsByPage) const
{
    const TextStampStore& store = *m_store;
    const QString root = m_library.libraryRoot();
    return finishTextStamps(document, stampsByPage, m_sources, [&store, root]() -> Result<RunningNumber> {
        Result<QList<RunningNumber>> taken = NumberCounter(root).take(store.now().date().year());
        if (!taken)
            return taken.error();
        return taken.value().first();
    });
}

QString TextStampPlacing::journal(const FinishedCopy& copy, const QString& source, const QString& output) const
{
    QString note = copy.entry.number.isEmpty() ? QString() : QStringLiteral("Eingangsnummer ") + copy.entry.number;
    // The library shows the next number at once, not when the folder is seen to change.
    if (!copy.entry.number.isEmpty())
        m_store->refreshPreviews();
    if (!copy.journaled)
        return note;
    JournalEntry entry = copy.entry;
    entry.savedAt = m_store->now();
    entry.source = source;
    entry.output = output;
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
