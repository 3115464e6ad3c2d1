// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp library store: the entries, the active entry and the library's
// operations (import, removal, use, choice). The folder and its files, the
// recent list, the image cache and the built-in set-up are classes of their
// own that the store holds.
#pragma once

#include "library/ImageCache.h"
#include "library/LibraryFolder.h"
#include "library/LibraryPreferences.h"
#include "library/RecentList.h"
#include "library/SetAsideFiles.h"
#include "library/StampPreset.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace markwell {

class FileDialogs;

// What removing an entry took away, enough to put it all back: the entry,
// its place in the list, whether it was the active one, its place in the
// recent list and its image, set aside in the library's hidden folder. The
// image is deleted for good when the last copy of this value goes.
struct RemovedPreset {
    StampPreset preset;
    qsizetype index = 0; // in presets()
    bool wasActive = false;
    qsizetype recentIndex = -1; // in recentPresetIDs(); -1 when not there
    std::shared_ptr<const SetAsideFile> image; // null when the entry had none
};

// Every operation announces each of its changes once, after it is complete:
// presetsChanged() when the list changed in any way (entries added, removed,
// reordered or changed), selectedPresetIDChanged() on every assignment of the
// active id (also of the value it had), recentChanged() when the stored recent
// list changed, and changed() once after any of them.
class StampLibrary : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Injection points for tests and benchmarks; defaults are the real ones.
    struct Options {
        Clock clock; // "now"; default QDateTime::currentDateTimeUtc
        QString libraryRoot; // default: per-user data folder + "/Markwell"
        // Told when the built-in set-up fails; default: its one console line.
        std::function<void(const Error&)> reportSetupFailure;
    };

    // Loads the library and sets up the built-in stamps; never fails (problems
    // leave an empty library). Needs a QGuiApplication for the stamp fonts.
    explicit StampLibrary(QObject* parent = nullptr);
    explicit StampLibrary(Options options, QObject* parent = nullptr);
    ~StampLibrary() override;

    // Published state; only the store's own operations change it.
    const QList<StampPreset>& presets() const { return m_presets; }
    const std::optional<QUuid>& selectedPresetID() const { return m_selectedPresetID; }

    // The active entry: the one with selectedPresetID, else the first entry.
    std::optional<StampPreset> selectedPreset() const;
    // The entry with `id`, or empty.
    std::optional<StampPreset> preset(const QUuid& id) const;
    // Entries of the stored recent ids, stale ids skipped, at most 8.
    QList<StampPreset> recentPresets() const { return m_recent.presets(m_presets); }
    // Stored recent ids in order; invalid texts skipped, a malformed value reads as empty.
    QList<QUuid> recentPresetIDs() const { return m_recent.ids(); }

    // The library's folder and its files; the root is what the stores
    // beside the library (text stamps, looks, counter) keep their files in.
    const LibraryFolder& folder() const { return m_folder; }
    QString libraryRoot() const { return m_folder.libraryRoot(); }

    // The entry's image as its file holds it now; empty when missing or
    // undecodable. A file unchanged since it was last decoded is not decoded again.
    std::optional<QImage> image(const StampPreset& preset) const;
    // The same reduced for a picture box (ImageCache::thumbnail): a large
    // image is not decoded again while its stored thumbnail is current.
    std::optional<QImage> thumbnail(const StampPreset& preset) const;

    // Copies an image file into the library as a new, active, most recent entry.
    // Fails without any change when the file is unreadable or not a decodable
    // image. When only the final metadata write fails, the error is returned
    // but the entry stays: listed, active, first in the recent list, its PNG
    // in the stamp folder.
    Result<StampPreset> importPreset(const QString& from);
    // The same for an image made here (a scan with its white background
    // removed): encoded as PNG and kept as a new entry named `displayName`.
    // Fails without any change when the image is null or cannot be encoded.
    Result<StampPreset> addPresetImage(const QImage& image, const QString& displayName);

    // importPreset() for image bytes made by the program (a designed text
    // stamp's picture): a new, active, most recent entry named `displayName`.
    Result<StampPreset> addPreset(const QString& displayName, const QByteArray& png);
    // Gives an entry a new image and name (a text stamp changed in the
    // designer); its id, dates and file name stay. An unknown id changes nothing.
    Result<void> replacePreset(QUuid id, const QString& displayName, const QByteArray& png);
    // Draws an entry's picture anew (a text stamp's preview showing today's
    // date or the next number); entry and library file stay as they are.
    // Nothing is written or announced when the bytes are those on disk.
    Result<void> refreshPresetImage(
        QUuid id, const QByteArray& png, WriteDurability durability = WriteDurability::Regenerable);

    // Removes the entry; its file goes into the hidden folder, from where
    // restorePreset() can bring it back, and is deleted once the returned
    // value is dropped. An unknown id changes nothing and gives no value.
    // Fails without any change when the file cannot be moved or the
    // metadata file cannot be written. Ids are taken by value: callers often pass
    // one that lives in presets().
    Result<std::optional<RemovedPreset>> removePreset(QUuid id);

    // Puts a removed entry back as it was: its file, its place, its active
    // and recent state. Fails without any change when the file cannot be
    // moved back; when only the metadata write fails, the error is returned
    // and the entry stays. An entry already back changes nothing.
    Result<void> restorePreset(const RemovedPreset& removed);

    // Gives the entry a new display name (trimmed) and writes the metadata
    // file. Fails, and keeps the old name, when the name is empty, the id
    // unknown, the entry built in (its name is made anew at every start) or
    // the write fails. The same name changes and writes nothing.
    Result<void> renamePreset(QUuid id, const QString& name);

    // Marks the entry used now and puts it first among the recent ones; write
    // failures are ignored.
    void recordUse(QUuid id);

    // Makes `id` active (unchecked) and stores it in the preferences.
    void selectPreset(QUuid id);

    // Asks the installed dialogs for one PNG file; empty without dialogs or on cancel.
    std::optional<QString> openImportPanel() const;
    // Non-owning; may be null.
    void setFileDialogs(FileDialogs* dialogs) { m_fileDialogs = dialogs; }

    static QString importPanelTitle() { return QStringLiteral("PNG-Stempel zur Bibliothek hinzufügen"); }
    static QString importPanelFilter() { return QStringLiteral("PNG-Bilder (*.png *.PNG)"); }

    // Sorts built-ins first, then newest activity first, then by name.
    static void sortPresets(QList<StampPreset>& presets);

signals:
    void presetsChanged();
    // The picture of the entry `id` changed; the entry itself did not.
    void presetImageChanged(const QUuid& id);
    void selectedPresetIDChanged();
    void recentChanged();
    // Once per operation, after any of the three above.
    void changed();

private:
    // Collects an operation's announcements and sends each once at its end.
    class Announcement;

    QDateTime now() const;
    void setSelectedPresetID(std::optional<QUuid> id, Announcement& announce);
    void loadLibrary();
    void ensureBuiltinPresets();
    void reportSetupFailure(const Error& error) const;

    Options m_options;
    LibraryFolder m_folder;
    RecentList m_recent;
    mutable ImageCache m_images;
    QList<StampPreset> m_presets;
    std::optional<QUuid> m_selectedPresetID;
    FileDialogs* m_fileDialogs = nullptr;
    std::shared_ptr<SetAsideFolder> m_setAside; // made on the first removal
    Announcement* m_announcement = nullptr; // of the operation running now
};

} // namespace markwell
