// SPDX-License-Identifier: GPL-3.0-or-later
// StampLibrary: loading, operations, preferences and the built-in set-up.
#include "library/StampLibrary.h"

#include "library/BuiltinStamps.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialogs.h"
#include "platform/ImageCodec.h"
#include "platform/StampFonts.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>

namespace markwell {

namespace {

// Named explicitly so the program and its tests share one store whatever
// the application's own names are.
QSettings openPreferences()
{
    return QSettings(QStringLiteral("Markwell"), QStringLiteral("Markwell"));
}

Error fileError(const QFileDevice& file)
{
    return Error { QStringLiteral("file"), static_cast<int>(file.error()), file.errorString() };
}

void reportBuiltinFailure(const Error& error)
{
    const QString line = QStringLiteral("Builtin stamp setup failed: %1 (%2 %3)\n")
                             .arg(error.description, error.domain)
                             .arg(error.code);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

StampLibrary::StampLibrary(QObject* parent)
    : StampLibrary(Options {}, parent)
{
}

StampLibrary::StampLibrary(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    loadLibrary();
    ensureBuiltinPresets();
}

StampLibrary::~StampLibrary() = default;

QDateTime StampLibrary::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

// --- places -----------------------------------------------------------------

QString StampLibrary::libraryRoot() const
{
    if (!m_options.libraryRoot.isEmpty())
        return m_options.libraryRoot;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Markwell");
}

QString StampLibrary::stampsDirectory() const
{
    return libraryRoot() + QStringLiteral("/Stamps");
}

QString StampLibrary::metadataPath() const
{
    return libraryRoot() + QLatin1Char('/') + metadataFileName;
}

bool StampLibrary::isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

std::optional<QString> StampLibrary::filePath(const StampPreset& preset) const
{
    if (!isBareFileName(preset.fileName()))
        return std::nullopt;
    return stampsDirectory() + QLatin1Char('/') + preset.fileName();
}

// --- published state ----------------------------------------------------------

void StampLibrary::setPresets(QList<StampPreset> presets)
{
    m_presets = std::move(presets);
    emit presetsChanged();
    emit changed();
}

void StampLibrary::sortInPlace()
{
    sortPresets(m_presets);
    emit presetsChanged();
    emit changed();
}

void StampLibrary::setSelectedPresetID(std::optional<QUuid> id)
{
    m_selectedPresetID = id;
    emit selectedPresetIDChanged();
    emit changed();
    // Writing an unchanged value would still rewrite (and fsync) the settings file.
    QSettings settings = openPreferences();
    if (id) {
        const QString text = uuidText(*id);
        if (settings.value(selectedPresetDefaultsKey).toString() != text)
            settings.setValue(selectedPresetDefaultsKey, text);
    } else if (settings.contains(selectedPresetDefaultsKey)) {
        settings.remove(selectedPresetDefaultsKey);
    }
}

void StampLibrary::sortPresets(QList<StampPreset>& presets)
{
    std::optional<QCollator> collator; // only ties need it; opening one is not free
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

std::optional<StampPreset> StampLibrary::selectedPreset() const
{
    if (m_presets.isEmpty())
        return std::nullopt;
    if (m_selectedPresetID) {
        for (const StampPreset& preset : m_presets) {
            if (preset.id() == *m_selectedPresetID)
                return preset;
        }
    }
    return m_presets.first();
}

// --- recent list --------------------------------------------------------------

QList<QUuid> StampLibrary::recentPresetIDs() const
{
    const QVariant value = openPreferences().value(recentPresetDefaultsKey);
    QStringList texts;
    switch (value.typeId()) {
    case QMetaType::QStringList:
        texts = value.toStringList();
        break;
    case QMetaType::QString:
        // The INI store writes a one-element list as a plain string.
        texts = QStringList { value.toString() };
        break;
    case QMetaType::QVariantList:
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return {};
            texts.append(element.toString());
        }
        break;
    default:
        return {};
    }
    QList<QUuid> ids;
    for (const QString& text : std::as_const(texts)) {
        if (const std::optional<QUuid> id = parseUuidText(text))
            ids.append(*id);
    }
    return ids;
}

QList<StampPreset> StampLibrary::recentPresets() const
{
    QList<StampPreset> recent;
    for (const QUuid& id : recentPresetIDs()) {
        const auto it = std::find_if(
            m_presets.cbegin(), m_presets.cend(), [&](const StampPreset& preset) { return preset.id() == id; });
        if (it == m_presets.cend())
            continue;
        recent.append(*it);
        if (recent.size() == recentShownLimit)
            break;
    }
    return recent;
}

void StampLibrary::writeRecentIDs(const QList<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids)
        texts.append(uuidText(id));
    openPreferences().setValue(recentPresetDefaultsKey, texts);
}

void StampLibrary::prependRecent(QUuid id)
{
    QList<QUuid> ids = recentPresetIDs();
    ids.removeAll(id);
    ids.prepend(id);
    writeRecentIDs(ids.mid(0, recentStoredLimit));
}

void StampLibrary::removeRecent(QUuid id)
{
    QList<QUuid> ids = recentPresetIDs();
    ids.removeAll(id);
    writeRecentIDs(ids);
}

// --- files --------------------------------------------------------------------

Status StampLibrary::ensureLibraryDirectories() const
{
    for (const QString& folder : { libraryRoot(), stampsDirectory() }) {
        if (!QDir().mkpath(folder)) {
            return Error { QStringLiteral("file"), 0,
                QStringLiteral("Ordner konnte nicht angelegt werden: %1").arg(QDir::toNativeSeparators(folder)) };
        }
    }
    return std::nullopt;
}

Status StampLibrary::persistMetadata() const
{
    if (Status error = ensureLibraryDirectories())
        return error;
    return writeFileAtomically(metadataPath(), encodeStampPresets(m_presets));
}

void StampLibrary::keepRejectedMetadata() const
{
    // One bad byte must not silently cost every imported entry: keep the file
    // under a telling name before the built-in set-up writes a new one.
    const QString stamp = now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = libraryRoot() + QStringLiteral("/stamp-library.rejected-") + stamp;
    QString target = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target) && n < 100; ++n)
        target = base + QStringLiteral("-%1.json").arg(n);
    QFile::copy(metadataPath(), target);
}

void StampLibrary::loadLibrary()
{
    bool failed = ensureLibraryDirectories().has_value();
    QList<StampPreset> loaded;
    if (!failed && QFileInfo::exists(metadataPath())) {
        QFile file(metadataPath());
        if (!file.open(QIODevice::ReadOnly)) {
            failed = true;
        } else {
            const QByteArray bytes = file.readAll();
            file.close();
            Result<QList<StampPreset>> decoded = decodeStampPresets(bytes);
            if (!decoded) {
                keepRejectedMetadata();
                failed = true;
            } else {
                // The file is outside input: a fileName that is not a bare name
                // would point outside the stamp folder, and a repeated id
                // (hand edits) would break lookups by id. Such entries are dropped
                // like entries whose image is missing; the first of a repeated id wins.
                QSet<QUuid> seen;
                const QString stamps = stampsDirectory() + QLatin1Char('/');
                for (StampPreset& preset : std::move(decoded).value()) {
                    if (!isBareFileName(preset.fileName()) || seen.contains(preset.id()))
                        continue;
                    if (!QFileInfo(stamps + preset.fileName()).isFile())
                        continue;
                    seen.insert(preset.id());
                    loaded.append(std::move(preset));
                }
            }
        }
    }
    if (failed) {
        setPresets({});
        setSelectedPresetID(std::nullopt);
        return;
    }

    setPresets(std::move(loaded));
    sortInPlace();
    const std::optional<QUuid> stored = parseUuidText(openPreferences().value(selectedPresetDefaultsKey).toString());
    const bool storedExists = stored
        && std::any_of(m_presets.cbegin(), m_presets.cend(), [&](const StampPreset& p) { return p.id() == *stored; });
    if (storedExists)
        setSelectedPresetID(stored);
    else
        setSelectedPresetID(m_presets.isEmpty() ? std::nullopt : std::optional<QUuid>(m_presets.first().id()));
}

// --- operations ---------------------------------------------------------------

std::optional<QImage> StampLibrary::image(const StampPreset& preset) const
{
    const std::optional<QString> path = filePath(preset);
    if (!path)
        return std::nullopt;
    // Every call looks at the file; only an unchanged file (same size and
    // modification time as when it was decoded) is served from memory.
    const QFileInfo info(*path);
    if (!info.isFile()) {
        m_imageCache.remove(*path);
        return std::nullopt;
    }
    const auto cached = m_imageCache.constFind(*path);
    if (cached != m_imageCache.cend() && cached->size == info.size() && cached->modified == info.lastModified())
        return cached->image;
    std::optional<QImage> image = readImageFile(*path);
    if (image)
        m_imageCache.insert(*path, CachedImage { info.size(), info.lastModified(), *image });
    else
        m_imageCache.remove(*path);
    return image;
}

void StampLibrary::rememberImage(const QString& path, const QImage& image) const
{
    const QFileInfo info(path);
    if (info.isFile())
        m_imageCache.insert(path, CachedImage { info.size(), info.lastModified(), image });
}

Result<StampPreset> StampLibrary::importPreset(const QString& from)
{
    if (Status error = ensureLibraryDirectories())
        return *error;

    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return fileError(source);
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return fileError(source);
    source.close();
    // An undecodable file would become an entry that can never be placed.
    if (const Result<QImage> image = decodeImageWithReason(bytes); !image)
        return image.error();

    const QUuid id = QUuid::createUuid();
    QString displayName = QFileInfo(from).completeBaseName();
    if (displayName.isEmpty())
        displayName = QStringLiteral("Stempel");
    const QString fileName = uuidText(id) + QStringLiteral(".png");
    // The copy replaces any file of that name atomically, so no separate delete.
    if (Status error = writeFileAtomically(stampsDirectory() + QLatin1Char('/') + fileName, bytes))
        return *error;

    const QDateTime createdAt = now();
    const StampPreset preset(displayName, fileName, id, createdAt, now());
    m_presets.append(preset);
    emit presetsChanged();
    emit changed();
    sortInPlace();
    setSelectedPresetID(id);
    prependRecent(id);
    if (Status error = persistMetadata())
        return *error; // the entry stays in memory and in the stamp folder
    return preset;
}

Status StampLibrary::removePreset(QUuid id)
{
    const auto it = std::find_if(
        m_presets.cbegin(), m_presets.cend(), [&](const StampPreset& preset) { return preset.id() == id; });
    if (it == m_presets.cend())
        return std::nullopt;

    if (const std::optional<QString> path = filePath(*it)) {
        const QFileInfo info(*path);
        if (info.exists() || info.isSymLink()) {
            QFile file(*path);
            if (!file.remove())
                return fileError(file);
        }
    }
    m_presets.removeIf([&](const StampPreset& preset) { return preset.id() == id; });
    emit presetsChanged();
    emit changed();
    removeRecent(id);
    if (m_selectedPresetID == id)
        setSelectedPresetID(m_presets.isEmpty() ? std::nullopt : std::optional<QUuid>(m_presets.first().id()));
    return persistMetadata();
}

void StampLibrary::recordUse(QUuid id)
{
    const auto it = std::find_if(
        m_presets.begin(), m_presets.end(), [&](const StampPreset& preset) { return preset.id() == id; });
    if (it == m_presets.end())
        return;
    it->setLastUsedAt(now());
    emit presetsChanged();
    emit changed();
    prependRecent(id);
    sortInPlace();
    persistMetadata(); // a failed write is carried by the next successful one
}

void StampLibrary::selectPreset(QUuid id)
{
    setSelectedPresetID(id);
}

std::optional<QString> StampLibrary::openImportPanel() const
{
    if (!m_fileDialogs)
        return std::nullopt;
    return m_fileDialogs->chooseFileToOpen(importPanelTitle(), importPanelFilter());
}

// --- built-in stamps ----------------------------------------------------------

void StampLibrary::ensureBuiltinPresets()
{
    if (Status error = ensureLibraryDirectories()) {
        reportBuiltinFailure(*error);
        return;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Fonts and text drawing need a GUI application; fail like a drawing failure instead of aborting.
        reportBuiltinFailure(Error { QStringLiteral("Markwell"), builtin::failureCode, builtin::failureText() });
        return;
    }
    const QList<BuiltinStampDefinition> definitions = builtinDefinitions(now());

    loadStampFonts();
    // Drawing and encoding are most of the set-up's time and independent of
    // each other, so the five images are made side by side; writing them and
    // everything that depends on a write stays in order on this thread.
    struct DrawnStamp {
        QImage image; // as decoding the written PNG gives it back
        std::optional<QByteArray> png;
    };
    const QList<DrawnStamp> drawn
        = QtConcurrent::blockingMapped(definitions, [](const BuiltinStampDefinition& definition) {
              QImage image = makeBuiltinStampImage(definition.title, definition.subtitle, definition.tint)
                                 .convertToFormat(QImage::Format_ARGB32);
              std::optional<QByteArray> png = encodePngFast(image);
              return DrawnStamp { std::move(image), std::move(png) };
          });
    const auto writeImage = [&](qsizetype index, const std::optional<QString>& path) -> Status {
        const DrawnStamp& stamp = drawn.at(index);
        if (!stamp.png || !path)
            return Error { QStringLiteral("Markwell"), builtin::failureCode, builtin::failureText() };
        // Redrawn at every start, so a write lost to a power cut heals itself:
        // no fsync, which would cost more than the drawing. The rename replaces
        // the old image atomically, so it is not deleted first.
        if (Status error = writeFileAtomically(*path, *stamp.png, WriteDurability::Regenerable))
            return error;
        rememberImage(*path, stamp.image);
        return std::nullopt;
    };

    bool changedEntries = false;
    QDateTime lastCreated;
    for (qsizetype index = 0; index < definitions.size(); ++index) {
        const BuiltinStampDefinition& definition = definitions.at(index);
        const auto it = std::find_if(m_presets.begin(), m_presets.end(),
            [&](const StampPreset& preset) { return preset.builtinKey() == definition.key; });
        if (it != m_presets.end()) {
            if (Status error = writeImage(index, filePath(*it))) {
                reportBuiltinFailure(*error);
                return;
            }
            if (it->displayName() != definition.displayName) {
                it->setDisplayName(definition.displayName);
                emit presetsChanged();
                emit changed();
                changedEntries = true;
            }
            continue;
        }
        // Entries made in one run get strictly increasing times so the newest
        // one sorts first even on a coarse or fast clock.
        QDateTime createdAt = now();
        if (lastCreated.isValid() && createdAt <= lastCreated)
            createdAt = lastCreated.addMSecs(1);
        lastCreated = createdAt;
        const StampPreset preset(definition.displayName, builtinFileName(definition.key), std::nullopt, createdAt,
            std::nullopt, definition.key);
        if (Status error = writeImage(index, filePath(preset))) {
            reportBuiltinFailure(*error);
            return;
        }
        m_presets.append(preset);
        emit presetsChanged();
        emit changed();
        changedEntries = true;
    }

    sortInPlace();
    if (!m_selectedPresetID && !m_presets.isEmpty())
        setSelectedPresetID(m_presets.first().id());
    if (changedEntries) {
        if (Status error = persistMetadata())
            reportBuiltinFailure(*error);
    }
}

} // namespace markwell
