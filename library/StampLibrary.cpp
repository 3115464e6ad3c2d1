// SPDX-License-Identifier: GPL-3.0-or-later
// StampLibrary: loading and the operations on the entries; each operation
// announces its changes once, at its end.
#include "library/StampLibrary.h"

#include "library/BuiltinSetup.h"
#include "platform/FileDialogs.h"
#include "platform/ImageCodec.h"
#include "platform/IoError.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace markwell {

// Collects an operation's change flags and sends the signals once, at the end of its scope. Each
// instance puts itself at the head of a chain kept in m_announcement and points to the one that
// was there before. A nested operation's instance folds its flags into the outer one, so only the
// outermost emits. For example, when removePreset() calls restorePreset() after a failed write,
// presetsChanged() and changed() go out once.
class StampLibrary::Announcement {
public:
    explicit Announcement(StampLibrary& library)
        : m_library(library)
        , m_outer(library.m_announcement)
    {
        library.m_announcement = this;
    }
    // The chain head is put back before anything is emitted. A slot that starts a new operation
    // then gets an outermost Announcement of its own, and its signals are not folded into this
    // finished one.
    ~Announcement()
    {
        m_library.m_announcement = m_outer;
        if (m_outer) {
            m_outer->presets |= presets;
            m_outer->selection |= selection;
            m_outer->recent |= recent;
            return;
        }
        // Signals go out in a fixed order: presets, selection, recent, and last the single
        // changed().
        if (presets)
            emit m_library.presetsChanged();
        if (selection)
            emit m_library.selectedPresetIDChanged();
        if (recent)
            emit m_library.recentChanged();
        if (presets || selection || recent)
            emit m_library.changed();
    }
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

    bool presets = false;
    bool selection = false;
    bool recent = false;

private:
    StampLibrary& m_library;
    Announcement* m_outer;
};

StampLibrary::StampLibrary(QObject* parent)
    : StampLibrary(Options {}, parent)
{
}

// The initializers rely on the member order in the class. m_folder is built from m_options, and
// m_images takes its path from the already built m_folder.
StampLibrary::StampLibrary(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_folder(m_options.libraryRoot)
    , m_images(m_folder.libraryRoot() + QStringLiteral("/.thumbnails"))
{
    // Connected before loading so that changes made to the recent list while an operation runs
    // only set a flag, and changes made outside any operation are sent at once.
    connect(&m_recent, &RecentList::recentChanged, this, [this] {
        if (m_announcement) {
            m_announcement->recent = true;
        } else {
            emit recentChanged();
            emit changed();
        }
    });
    // Images a crashed run had set aside belong to removals no one can undo.
    SetAsideFolder::clearAbandoned(m_folder.removedDirectory());
    // The library is loaded first; the built-ins are then refreshed against the loaded list.
    loadLibrary();
    ensureBuiltinPresets();
}

StampLibrary::~StampLibrary() = default;

QDateTime StampLibrary::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

// Every call sets the selection flag, even when `id` is the current value. The id is stored in the
// preferences without checking that an entry has it.
void StampLibrary::setSelectedPresetID(std::optional<QUuid> id, Announcement& announce)
{
    m_selectedPresetID = id;
    announce.selection = true;
    writeSelectedPresetPreference(id);
}

void StampLibrary::sortPresets(QList<StampPreset>& presets)
{
    std::optional<QCollator> collator; // only ties need it; opening one is not free
    // The sort is stable, so entries that tie on all three keys keep their relative order. A
    // built-in always comes before a non-built-in entry, whatever their dates are.
    std::stable_sort(presets.begin(), presets.end(), [&](const StampPreset& a, const StampPreset& b) {
        if (a.isBuiltin() != b.isBuiltin())
            return a.isBuiltin();
        if (a.activityDate() != b.activityDate())
            return a.activityDate() > b.activityDate();
        if (!collator) {
            collator.emplace();
            collator->setCaseSensitivity(Qt::CaseInsensitive);
        }
        return collator->compare(a.displayName(), b.displayName()) < 0;
    });
}

// A stored id whose entry is gone falls back to the first entry instead of giving nothing.
std::optional<StampPreset> StampLibrary::selectedPreset() const
{
    if (m_presets.isEmpty())
        return std::nullopt;
    if (m_selectedPresetID) {
        if (std::optional<StampPreset> active = preset(*m_selectedPresetID))
            return active;
    }
    return m_presets.first();
}

std::optional<StampPreset> StampLibrary::preset(const QUuid& id) const
{
    const auto it = std::find_if(
        m_presets.cbegin(), m_presets.cend(), [&](const StampPreset& preset) { return preset.id() == id; });
    if (it == m_presets.cend())
        return std::nullopt;
    return *it;
}

// Whether or not the read succeeds, the list is reported as changed. When the metadata cannot be
// read, the library becomes empty with no selection. Otherwise the stored preference is used only
// when an entry still has that id; if not, the first entry becomes active, or none when the list
// is empty.
void StampLibrary::loadLibrary()
{
    Announcement announce(*this);
    std::optional<QList<StampPreset>> loaded = m_folder.readMetadata(now());
    announce.presets = true;
    if (!loaded) {
        m_presets.clear();
        setSelectedPresetID(std::nullopt, announce);
        return;
    }
    m_presets = std::move(*loaded);
    sortPresets(m_presets);
    const std::optional<QUuid> stored = readSelectedPresetPreference();
    if (stored && preset(*stored))
        setSelectedPresetID(stored, announce);
    else
        setSelectedPresetID(
            m_presets.isEmpty() ? std::nullopt : std::optional<QUuid>(m_presets.first().id()), announce);
}

void StampLibrary::ensureBuiltinPresets()
{
    Announcement announce(*this);
    // refreshBuiltinPresets edits m_presets in place. The flag is set before the result is
    // checked, so entries changed before a failure are still announced.
    const BuiltinRefresh refresh = refreshBuiltinPresets(m_presets, m_folder, m_images, [this] { return now(); });
    announce.presets = refresh.entriesChanged;
    if (!refresh.result) {
        reportSetupFailure(refresh.result.error());
        return;
    }
    // The sort is compared with a copy so that a reorder alone counts as a change of the list.
    const QList<StampPreset> before = m_presets;
    sortPresets(m_presets);
    announce.presets |= m_presets != before;
    // After load, the selection is empty only when the list was empty. The first entry is chosen
    // once built-ins have filled the list.
    if (!m_selectedPresetID && !m_presets.isEmpty())
        setSelectedPresetID(m_presets.first().id(), announce);
    // The metadata is written only when entries changed. A reorder alone is not written, because
    // sorting happens again at every load.
    if (refresh.entriesChanged) {
        if (Result<void> written = m_folder.writeMetadata(m_presets); !written)
            reportSetupFailure(written.error());
    }
}

void StampLibrary::reportSetupFailure(const Error& error) const
{
    if (m_options.reportSetupFailure)
        m_options.reportSetupFailure(error);
    else
        reportBuiltinFailure(error);
}

std::optional<QImage> StampLibrary::image(const StampPreset& preset) const
{
    const std::optional<QString> path = m_folder.filePath(preset);
    if (!path)
        return std::nullopt;
    return m_images.image(*path);
}

std::optional<QImage> StampLibrary::thumbnail(const StampPreset& preset) const
{
    const std::optional<QString> path = m_folder.filePath(preset);
    if (!path)
        return std::nullopt;
    return m_images.thumbnail(*path);
}

// The directories are made before anything is read, so a failure leaves the library as it was.
Result<StampPreset> StampLibrary::importPreset(const QString& from)
{
    if (Result<void> folders = m_folder.ensureDirectories(); !folders)
        return folders.error();

    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return ioError(source);
    const QByteArray bytes = source.readAll();
    // A read error is checked after readAll(), because the file can open and still fail partway
    // through the read.
    if (source.error() != QFileDevice::NoError)
        return ioError(source);
    source.close();
    // An undecodable file would become an entry that can never be placed.
    if (const Result<QImage> image = decodeImage(bytes); !image)
        return image.error();

    // Only the last suffix is dropped: "Eingang.v2.png" becomes "Eingang.v2". A name like ".png"
    // gives an empty base name, which falls back to "Stempel".
    QString displayName = QFileInfo(from).completeBaseName();
    if (displayName.isEmpty())
        displayName = QStringLiteral("Stempel");
    // The original file bytes are stored. The decoded image served only as a check.
    return addPreset(displayName, bytes);
}

Result<StampPreset> StampLibrary::addPresetImage(const QImage& image, const QString& displayName)
{
    // Any encoder failure is reported as stampNotPrepared, and the encoder's own error is not
    // kept.
    const Result<QByteArray> png = encodePng(image);
    if (!png)
        return Error(ErrorKind::stampNotPrepared);
    return addPreset(displayName.isEmpty() ? QStringLiteral("Stempel") : displayName, *png);
}

// The image file is written before any change in memory, so a failed write leaves the list, the
// selection and the recent list untouched. The fresh id makes the file name new.
Result<StampPreset> StampLibrary::addPreset(const QString& displayName, const QByteArray& bytes)
{
    if (Result<void> folders = m_folder.ensureDirectories(); !folders)
        return folders.error();
    const QUuid id = QUuid::createUuid();
    const QString fileName = uuidText(id) + QStringLiteral(".png");
    // The copy replaces any file of that name atomically, so no separate delete.
    if (Result<void> written = m_folder.writeImage(fileName, bytes); !written)
        return written.error();

    Announcement announce(*this);
    const QDateTime createdAt = now();
    const StampPreset preset(displayName, fileName, id, createdAt, now());
    m_presets.append(preset);
    sortPresets(m_presets);
    announce.presets = true;
    setSelectedPresetID(id, announce);
    // Prepending to the recent list sets the recent flag through the connected lambda, because
    // this operation's Announcement is active.
    m_recent.prepend(id);
    if (Result<void> written = m_folder.writeMetadata(m_presets); !written)
        return written.error(); // the entry stays in memory and in the stamp folder
    return preset;
}

// An unknown id returns success. The name is taken as given, without trimming or an emptiness
// check.
Result<void> StampLibrary::replacePreset(QUuid id, const QString& displayName, const QByteArray& bytes)
{
    const auto entry = std::find_if(
        m_presets.begin(), m_presets.end(), [&](const StampPreset& preset) { return preset.id() == id; });
    if (entry == m_presets.end())
        return {};
    const std::optional<QString> path = m_folder.filePath(*entry);
    if (!path)
        return Error(ErrorKind::invalidFileName, entry->fileName());
    if (Result<void> written = m_folder.writeImage(entry->fileName(), bytes); !written)
        return written;
    // The cache is given the decoded image so the next image() call does not decode the file
    // again. Bytes that cannot be decoded are still written but not cached.
    if (const Result<QImage> image = decodeImage(bytes))
        m_images.remember(*path, *image);
    // Emitted directly, before the Announcement exists, so this signal is never deferred or
    // folded.
    emit presetImageChanged(id);
    Announcement announce(*this);
    entry->setDisplayName(displayName);
    // Sorted again because the name decides the order between entries with equal dates.
    sortPresets(m_presets);
    announce.presets = true;
    return m_folder.writeMetadata(m_presets);
}

Result<void> StampLibrary::refreshPresetImage(QUuid id, const QByteArray& png, WriteDurability durability)
{
    const std::optional<StampPreset> entry = preset(id);
    if (!entry)
        return {};
    const std::optional<QString> path = m_folder.filePath(*entry);
    if (!path)
        return Error(ErrorKind::invalidFileName, entry->fileName());
    // A size check comes first, so the file is read in full only when the sizes match. Equal bytes
    // return without writing, caching or emitting anything.
    if (QFile file(*path); file.open(QIODevice::ReadOnly) && file.size() == png.size() && file.readAll() == png)
        return {};
    if (Result<void> written = m_folder.writeImage(entry->fileName(), png, durability); !written)
        return written;
    if (const Result<QImage> image = decodeImage(png))
        m_images.remember(*path, *image);
    emit presetImageChanged(id);
    return {};
}

Result<std::optional<RemovedPreset>> StampLibrary::removePreset(QUuid id)
{
    const auto it = std::find_if(
        m_presets.cbegin(), m_presets.cend(), [&](const StampPreset& preset) { return preset.id() == id; });
    if (it == m_presets.cend())
        return std::optional<RemovedPreset>();
    // The position, the active state and the image slot are captured before anything changes.
    // recentIndex is filled in later, when the id leaves the recent list.
    RemovedPreset removed { *it, it - m_presets.cbegin(), m_selectedPresetID == id, -1, nullptr };

    // One SetAsideFolder is made on the first removal and shared with every SetAsideFile. The
    // folder therefore stays alive while any removed value does.
    if (!m_setAside)
        m_setAside = std::make_shared<SetAsideFolder>(m_folder.removedDirectory());
    const Result<QString> folder = m_setAside->path();
    if (!folder)
        return folder.error();
    // Every removal gets a fresh unique name inside the folder, so two removals never collide.
    const QString target = folder.value() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Result<bool> moved = m_folder.moveImageAside(removed.preset, target);
    if (!moved)
        return moved.error();
    // When moveImageAside reports false, there was no file to move, and `image` stays null.
    if (moved.value())
        removed.image = std::make_shared<const SetAsideFile>(m_setAside, target);

    Announcement announce(*this);
    m_presets.removeIf([&](const StampPreset& preset) { return preset.id() == id; });
    announce.presets = true;
    removed.recentIndex = m_recent.remove(id);
    if (m_selectedPresetID == id)
        setSelectedPresetID(
            m_presets.isEmpty() ? std::nullopt : std::optional<QUuid>(m_presets.first().id()), announce);
    // restorePreset() runs inside this operation's Announcement, so the removal and the restore
    // are announced together, once.
    if (Result<void> written = m_folder.writeMetadata(m_presets); !written) {
        // The file on disk still lists the entry: put it back as it was.
        restorePreset(removed);
        return written.error();
    }
    return std::optional<RemovedPreset>(std::move(removed));
}

Result<void> StampLibrary::restorePreset(const RemovedPreset& removed)
{
    const QUuid id = removed.preset.id();
    // An entry that is already listed is left alone, so restoring twice is harmless.
    if (preset(id))
        return {}; // back already
    // The file goes back first. If that fails, the list, the recent list and the selection stay as
    // they are.
    if (removed.image) {
        if (Result<void> back = m_folder.moveImageBack(removed.image->path(), removed.preset); !back)
            return back;
    }

    Announcement announce(*this);
    // The stored index is clamped because the list may have shrunk in the meantime: index 5 in a
    // 3-entry list inserts at the end. The sort that follows decides the final place.
    m_presets.insert(std::clamp<qsizetype>(removed.index, 0, m_presets.size()), removed.preset);
    sortPresets(m_presets);
    announce.presets = true;
    if (removed.recentIndex >= 0)
        m_recent.insert(id, removed.recentIndex);
    if (removed.wasActive)
        setSelectedPresetID(id, announce);
    return m_folder.writeMetadata(m_presets);
}

Result<void> StampLibrary::renamePreset(QUuid id, const QString& name)
{
    const auto it = std::find_if(
        m_presets.cbegin(), m_presets.cend(), [&](const StampPreset& preset) { return preset.id() == id; });
    if (it == m_presets.cend())
        return Error(ErrorKind::presetNotFound);
    // Their names are drawn afresh at every start (a dated one changes daily).
    if (it->isBuiltin())
        return Error(ErrorKind::builtinNotRenamed);
    // The name is compared after trimming: "  Eingang " against a stored "Eingang" writes and
    // announces nothing.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return Error(ErrorKind::presetNameEmpty);
    if (it->displayName() == trimmed)
        return {};

    const qsizetype index = it - m_presets.cbegin();
    // The change is made on a copy so that a failed write leaves m_presets and its signals
    // untouched.
    QList<StampPreset> renamed = m_presets;
    renamed[index].setDisplayName(trimmed);
    sortPresets(renamed); // the name decides between equal dates
    // Written first: a name the file does not hold would be lost at the next start.
    if (Result<void> written = m_folder.writeMetadata(renamed); !written)
        return written;
    Announcement announce(*this);
    m_presets = std::move(renamed);
    announce.presets = true;
    return {};
}

// An unknown id does nothing.
void StampLibrary::recordUse(QUuid id)
{
    const auto it = std::find_if(
        m_presets.begin(), m_presets.end(), [&](const StampPreset& preset) { return preset.id() == id; });
    if (it == m_presets.end())
        return;
    Announcement announce(*this);
    it->setLastUsedAt(now());
    announce.presets = true;
    m_recent.prepend(id);
    // Sorted after the last-used time is updated, so the entry moves up among the newest.
    sortPresets(m_presets);
    m_folder.writeMetadata(m_presets); // a failed write is carried by the next successful one
}

// Always sends selectedPresetIDChanged(), even for the current id or an unknown one.
void StampLibrary::selectPreset(QUuid id)
{
    Announcement announce(*this);
    setSelectedPresetID(id, announce);
}

// Without installed dialogs, the result is empty instead of a panel.
std::optional<QString> StampLibrary::openImportPanel() const
{
    if (!m_fileDialogs)
        return std::nullopt;
    return m_fileDialogs->chooseFileToOpen(importPanelTitle(), importPanelFilter());
}

} // namespace markwell
