// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamps for the stamp command.
#include "app/StampCommandText.h"

#include "library/NumberCounter.h"
#include "library/StampLibrary.h"
#include "library/TextStampImage.h"
#include "library/TextStampStore.h"
#include "platform/PdfDocument.h"

#include <QFileInfo>

namespace markwell {

// Splits "name=value" at the first '='. "Nr=a=b" gives ("Nr", "a=b"). "=x", " =x" and text without
// '=' give nullopt. The value is kept untrimmed and may be empty.
std::optional<std::pair<QString, QString>> parseFieldArgument(const QString& argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return std::nullopt;
    const QString name = argument.left(equals).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return std::pair { name, argument.mid(equals + 1) };
}

CommandTextStamps::CommandTextStamps(
    QString libraryRoot, QDateTime now, QHash<QString, QString> fields, QString initials)
    : m_root(std::move(libraryRoot))
    , m_now(std::move(now))
    , m_fields(std::move(fields))
    , m_initials(std::move(initials))
{
    // --field Kürzel=… stands in for the stored initials.
    if (const auto given = m_fields.constFind(field::initials); given != m_fields.constEnd())
        m_initials = *given;
}

// Gives nullopt when the library's text stamps cannot be read or none has this preset ID. The
// inner Result carries request's own errors.
std::optional<Result<StampRequest>> CommandTextStamps::fromLibrary(
    const StampLibrary& library, const QUuid& presetID, const QString& displayName)
{
    const Result<QList<TextStampDefinition>> definitions = readTextStamps(library.libraryRoot());
    if (!definitions)
        return std::nullopt;
    for (const TextStampDefinition& definition : definitions.value()) {
        if (definition.presetID != presetID)
            continue;
        TextStampSource source;
        source.definition = definition;
        source.name = displayName;
        return request(std::move(source), QStringLiteral("„%1“").arg(displayName));
    }
    return std::nullopt;
}

Result<StampRequest> CommandTextStamps::fromText(const QString& text)
{
    TextStampSource source;
    source.definition = textstamp::fromLineText(text);
    source.name = text;
    // A non-empty problem text from the definition is reported as an argument error prefixed with
    // --text.
    if (const QString problem = textstamp::problem(source.definition); !problem.isEmpty())
        return Error(ErrorKind::invalidArguments, QStringLiteral("--text: ") + problem);
    return request(std::move(source), QStringLiteral("--text"));
}

Result<StampRequest> CommandTextStamps::request(TextStampSource source, const QString& label)
{
    QStringList texts;
    for (const TextStampLine& line : source.definition.lines)
        texts << line.text;
    const FieldUse use = fieldUse(texts);
    // Every free field the lines use must come from --field. The first missing one stops the
    // request before anything is drawn.
    for (const QString& name : use.free) {
        if (!m_fields.contains(name))
            return Error(ErrorKind::invalidArguments,
                QStringLiteral("%1 braucht das Feld {%2}: bitte --field %2=WERT angeben.").arg(label, name));
        source.values.free.insert(name, m_fields.value(name));
    }
    if (use.initials && m_initials.isEmpty())
        return Error(ErrorKind::invalidArguments,
            QStringLiteral("%1 zeigt {Kürzel}, es ist aber keines hinterlegt: bitte --field Kürzel=… angeben.")
                .arg(label));
    source.values.now = m_now;
    source.values.initials = m_initials;

    // Sized from a drawing with the fields as they will be, for the first page.
    const QStringList lines = filledLines(source, 0, 1, RunningNumber { m_now.date().year(), 1 });
    const QImage image = renderTextStamp(source.definition, lines, textstamp::printPixelsPerPoint);
    Result<StampRequest> made = StampRequest::fromImage(image);
    if (!made)
        return made.error();
    StampRequest request = std::move(made).value();
    // The width is taken from textStampSize rather than from the rendered image's pixels.
    request.width = textStampSize(source.definition, lines).width();
    // A key of its own, so the placements made from it can be found again.
    request.presetID = QUuid::createUuid();
    m_sources.insert(*request.presetID, std::move(source));
    return request;
}

Result<FinishedCopy> CommandTextStamps::finish(
    const PdfDocument& document, const StampPageMap& stampsByPage, const QString& input, bool dryRun)
{
    TextStampSources sources;
    for (const auto& [page, list] : stampsByPage) {
        for (const StampItem& item : list) {
            // Items without a preset ID, or with one this object did not create, are not text
            // stamps of this command and are left out.
            if (!item.presetID)
                continue;
            const auto found = m_sources.constFind(*item.presetID);
            if (found == m_sources.constEnd())
                continue;
            TextStampSource source = *found;
            // Each copy gets the file name of its own input, so the same source shows a different
            // name per file.
            source.values.fileName = QFileInfo(input).fileName();
            sources.insert(item.id(), std::move(source));
        }
    }
    const int year = m_now.date().year();
    const QString root = m_root;
    return finishTextStamps(document, stampsByPage, sources, [&]() -> Result<RunningNumber> {
        // A dry run only peeks at the counter. It adds its own count so successive planned copies
        // show rising numbers: a peek of 7 gives 7, 8, 9.
        if (dryRun) {
            RunningNumber next = NumberCounter(root).peek(year);
            next.sequence += m_dryRunNumbers++;
            return next;
        }
        // Outside a dry run the number is taken from the counter under the library root, and the
        // first one returned is used.
        Result<QList<RunningNumber>> taken = NumberCounter(root).take(year);
        if (!taken)
            return taken.error();
        return taken.value().first();
    });
}

// Returns an empty string when the copy needs no journal line or the line was written; otherwise
// it returns the problem text. The output is hashed, so it must already be written.
QString CommandTextStamps::journal(const FinishedCopy& copy, const QString& input, const QString& output) const
{
    if (!copy.journaled)
        return {};
    JournalEntry entry = copy.entry;
    // The journal time comes from the system clock, not from the command's clock stored in m_now.
    entry.savedAt = QDateTime::currentDateTime();
    entry.source = QFileInfo(input).absoluteFilePath();
    entry.output = QFileInfo(output).absoluteFilePath();
    const Result<QByteArray> hash = journal::sha256OfFile(output);
    if (!hash)
        return hash.error().description();
    entry.sha256 = hash.value();
    if (const Result<void> appended = appendToJournal(m_root, entry); !appended)
        return appended.error().description();
    return {};
}

} // namespace markwell
