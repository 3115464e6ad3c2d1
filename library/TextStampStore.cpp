// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamp definitions kept beside the library, and their entries in it.
#include "library/TextStampStore.h"

#include "library/LibraryPreferences.h"
#include "library/NumberCounter.h"
#include "library/StampLibrary.h"
#include "library/TextStampImage.h"
#include "platform/ImageCodec.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QVariantMap>

namespace markwell {

namespace {

// A preview sharp enough for the library's tiles and the placing step's
// first look (the saved copy is drawn again at 600 dpi).
constexpr double previewPixelsPerPoint = 600.0 / 72.0;

} // namespace

// Reads the definitions once; a read error is kept in m_loadError with the list left empty, and
// only a later successful store() clears it.
TextStampStore::TextStampStore(StampLibrary& library, Clock clock, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_clock(std::move(clock))
{
    Result<QList<TextStampDefinition>> read = readTextStamps(library.libraryRoot());
    if (read)
        m_definitions = std::move(read).value();
    else
        m_loadError = read.error();
}

// An empty clock falls back to the system's local time; setClock() can swap it at any time.
QDateTime TextStampStore::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// Filters on each call without touching m_definitions, so a definition whose library entry is gone
// is hidden here yet still found by definition() and written back by the next store().
QList<TextStampDefinition> TextStampStore::definitions() const
{
    QList<TextStampDefinition> shown;
    for (const TextStampDefinition& definition : m_definitions)
        if (m_library.preset(definition.presetID))
            shown.append(definition);
    return shown;
}

// Linear search over every definition, also those whose library entry no longer exists; the first
// one with a matching presetID wins.
std::optional<TextStampDefinition> TextStampStore::definition(const QUuid& presetID) const
{
    for (const TextStampDefinition& definition : m_definitions)
        if (definition.presetID == presetID)
            return definition;
    return std::nullopt;
}

// Fills every field with a sample: empty initials become "AB", a missing number becomes the first
// of now's year, page 1 of 1 in "Dokument.pdf". Each free field takes the value last typed for it
// or, failing that, its own name, so a never-answered field "Projekt" shows "Projekt".
QStringList TextStampStore::previewLines(const TextStampDefinition& definition, const QDateTime& now,
    const QString& initials, const QHash<QString, QString>& free, std::optional<RunningNumber> number)
{
    FieldValues values;
    values.now = now;
    values.initials = initials.isEmpty() ? QStringLiteral("AB") : initials;
    values.number = number.value_or(RunningNumber { now.date().year(), 1 });
    values.fileName = QStringLiteral("Dokument.pdf");
    values.page = 1;
    values.pageCount = 1;
    for (const QString& name : fieldUse({ textstamp::lineText(definition).split(QLatin1Char('|')) }).free)
        values.free.insert(name, free.value(name, name));
    QStringList texts;
    for (const TextStampLine& line : definition.lines)
        texts << line.text;
    return expandFields(texts, values);
}

// Takes the next number for the current year from the library's counter with peek(), and draws
// without a size, so the canvas follows the filled lines.
QImage TextStampStore::preview(const TextStampDefinition& definition) const
{
    const QDateTime at = now();
    const RunningNumber next = NumberCounter(m_library.libraryRoot()).peek(at.date().year());
    return renderTextStamp(
        definition, previewLines(definition, at, initials(), lastFieldValues(), next), previewPixelsPerPoint);
}

// Only definitions with a library entry are redrawn, and only those whose lines use a date, time
// or number, since no other preview changes with the clock or the counter.
void TextStampStore::refreshPreviews()
{
    // Records the counter bytes this refresh drew from, so a later folder event with the same
    // contents does not redraw a second time.
    if (m_counterWatcher)
        m_counterSeen = readCounterFile();
    for (const TextStampDefinition& definition : definitions()) {
        QStringList texts;
        for (const TextStampLine& line : definition.lines)
            texts << line.text;
        const FieldUse use = fieldUse(texts);
        if (!use.dateOrTime && !use.number)
            continue;
        // The entry's result is dropped: a failed PNG or a refused image leaves the older preview
        // in the library.
        if (const Result<QByteArray> png = encodePng(preview(definition)))
            (void)m_library.refreshPresetImage(definition.presetID, *png);
    }
}

// A second call returns at once, so only one watcher ever exists.
void TextStampStore::followCounter()
{
    if (m_counterWatcher)
        return;
    m_counterWatcher = new QFileSystemWatcher(this);
    // The counter file is replaced, never written in place: its folder sees
    // every change, also the first number of a new library.
    m_counterWatcher->addPath(m_library.libraryRoot());
    m_counterSeen = readCounterFile();
    // Any change in the library folder fires this, so the counter bytes are compared first and
    // unrelated files cause no redraw.
    connect(m_counterWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        QByteArray now = readCounterFile();
        if (now == m_counterSeen)
            return;
        m_counterSeen = std::move(now);
        refreshPreviews();
        emit counterMoved();
    });
}

// Raising the generation first makes every job handed to an earlier scheduler return without
// effect; the default path builds one single-shot timer and reuses it across calls.
void TextStampStore::followClock(Scheduler scheduler)
{
    ++m_minuteGeneration;
    if (m_minuteTimer)
        m_minuteTimer->stop();
    m_minuteScheduler = std::move(scheduler);
    if (!m_minuteScheduler) {
        if (!m_minuteTimer) {
            m_minuteTimer = new QTimer(this);
            m_minuteTimer->setSingleShot(true);
            // A coarse timer may fire seconds late; the minute is shown on screen.
            m_minuteTimer->setTimerType(Qt::PreciseTimer);
        }
        m_minuteScheduler = [this](int delayMs, std::function<void()> job) {
            // Drops the job connected for the previous minute, so a timeout runs only the latest
            // job.
            m_minuteTimer->disconnect(this);
            connect(m_minuteTimer, &QTimer::timeout, this, std::move(job));
            m_minuteTimer->start(delayMs);
        };
    }
    scheduleNextMinute();
}

void TextStampStore::scheduleNextMinute()
{
    const QTime time = now().time();
    // A little past the turn of the minute, so a timer firing early still
    // finds the new minute; one firing early anyway just asks again.
    const int delay = 60'000 - (time.second() * 1000 + time.msec()) + 20;
    // The job keeps the generation it was scheduled under; once followClock() runs again it
    // returns without redrawing or rescheduling, ending that chain.
    m_minuteScheduler(delay, [this, generation = m_minuteGeneration] {
        if (generation != m_minuteGeneration)
            return;
        refreshPreviews();
        emit minuteChanged();
        scheduleNextMinute();
    });
}

// A file that cannot be opened, as before a library's first number, reads as an empty array, so it
// compares equal to another missing read.
QByteArray TextStampStore::readCounterFile() const
{
    QFile file(QDir(m_library.libraryRoot()).filePath(NumberCounter::fileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is written first; only on success do the in-memory list, the load error and the signal
// change, so a failed write leaves the store as it was.
Result<void> TextStampStore::store(QList<TextStampDefinition> definitions)
{
    if (Result<void> written = writeTextStamps(m_library.libraryRoot(), definitions); !written)
        return written;
    m_definitions = std::move(definitions);
    m_loadError.reset();
    emit definitionsChanged();
    return {};
}

// Checks the definition, renders its preview, adds the library entry, then stores the definition
// under the new entry's id.
Result<StampPreset> TextStampStore::create(const QString& name, TextStampDefinition definition)
{
    if (const QString problem = textstamp::problem(definition); !problem.isEmpty())
        return Error(ErrorKind::stampNotPrepared, problem);
    const Result<QByteArray> png = encodePng(preview(definition));
    if (!png)
        return Error(ErrorKind::stampNotPrepared);
    Result<StampPreset> added = m_library.addPreset(name, *png);
    if (!added)
        return added;
    definition.presetID = added.value().id();
    QList<TextStampDefinition> definitions = m_definitions;
    definitions.append(definition);
    // Without its definition the entry would be a plain picture: take it back.
    if (Result<void> stored = store(std::move(definitions)); !stored) {
        (void)m_library.removePreset(definition.presetID);
        return stored.error();
    }
    return added;
}

// A presetID with no definition yet gains one by appending; the definitions file is written before
// the library entry gets the new name and picture.
Result<void> TextStampStore::update(const QUuid& presetID, const QString& name, TextStampDefinition definition)
{
    if (const QString problem = textstamp::problem(definition); !problem.isEmpty())
        return Error(ErrorKind::stampNotPrepared, problem);
    definition.presetID = presetID;
    const Result<QByteArray> png = encodePng(preview(definition));
    if (!png)
        return Error(ErrorKind::stampNotPrepared);
    QList<TextStampDefinition> definitions = m_definitions;
    const auto found = std::find_if(definitions.begin(), definitions.end(),
        [&](const TextStampDefinition& candidate) { return candidate.presetID == presetID; });
    if (found == definitions.end())
        definitions.append(definition);
    else
        *found = definition;
    if (Result<void> stored = store(std::move(definitions)); !stored)
        return stored;
    return m_library.replacePreset(presetID, name, *png);
}

QString TextStampStore::initials() const
{
    return openLibraryPreferences().value(preferenceKeys::initials).toString();
}

// Writes only when the value differs from the stored one.
void TextStampStore::setInitials(const QString& initials)
{
    QSettings settings = openLibraryPreferences();
    if (settings.value(preferenceKeys::initials).toString() != initials)
        settings.setValue(preferenceKeys::initials, initials);
}

QHash<QString, QString> TextStampStore::lastFieldValues() const
{
    QHash<QString, QString> values;
    const QVariantMap stored = openLibraryPreferences().value(preferenceKeys::fieldValues).toMap();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

// Merges into the stored map: names given here overwrite their old value, other names are kept,
// none is removed.
void TextStampStore::rememberFieldValues(const QHash<QString, QString>& values)
{
    QSettings settings = openLibraryPreferences();
    QVariantMap stored = settings.value(preferenceKeys::fieldValues).toMap();
    for (auto it = values.begin(); it != values.end(); ++it)
        stored.insert(it.key(), it.value());
    settings.setValue(preferenceKeys::fieldValues, stored);
}

} // namespace markwell
