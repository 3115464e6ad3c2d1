// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp library store: entries, active and recent stamps, the library
// folder with its images and metadata file, import and removal.
#pragma once

#include "library/StampPreset.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace markwell {

class FileDialogs;

class StampLibrary : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Injection points for tests and benchmarks; defaults are the real ones.
    struct Options {
        Clock clock; // "now"; default QDateTime::currentDateTimeUtc
        QString libraryRoot; // default: per-user data folder + "/Markwell"
    };

    static inline const QString metadataFileName = QStringLiteral("stamp-library.json");
    static inline const QString selectedPresetDefaultsKey = QStringLiteral("Markwell.selectedPresetID");
    static inline const QString recentPresetDefaultsKey = QStringLiteral("Markwell.recentPresetIDs");
    static constexpr int recentStoredLimit = 12;
    static constexpr int recentShownLimit = 8;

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
    // Entries of the stored recent ids, stale ids skipped, at most 8.
    QList<StampPreset> recentPresets() const;
    // Stored recent ids in order; invalid texts skipped, a malformed value reads as empty.
    QList<QUuid> recentPresetIDs() const;

    // Places, computed on every call.
    QString libraryRoot() const;
    QString stampsDirectory() const;
    QString metadataPath() const;
    // Empty when the entry's fileName is not a bare file name, so no path
    // outside the stamp folder is ever formed.
    std::optional<QString> filePath(const StampPreset& preset) const;

    // The entry's image as its file holds it now; empty when missing or
    // undecodable. A file unchanged since it was last decoded is not decoded again.
    std::optional<QImage> image(const StampPreset& preset) const;

    // Copies an image file into the library as a new, active, most recent entry.
    // Fails without any change when the file is unreadable or not a decodable
    // image. When only the final metadata write fails, the error is returned
    // but the entry stays: listed, active, first in the recent list, its PNG
    // in the stamp folder.
    Result<StampPreset> importPreset(const QString& from);

    // Deletes the entry's file and the entry. An unknown id changes nothing.
    // Ids are taken by value: callers often pass one that lives in presets().
    Status removePreset(QUuid id);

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

    // True for a plain name of a file directly inside a folder.
    static bool isBareFileName(const QString& name);
    // Sorts built-ins first, then newest activity first, then by name.
    static void sortPresets(QList<StampPreset>& presets);

signals:
    void presetsChanged();
    void selectedPresetIDChanged();
    // After either of the two above.
    void changed();

private:
    QDateTime now() const;

    void setPresets(QList<StampPreset> presets);
    void sortInPlace();
    void setSelectedPresetID(std::optional<QUuid> id);
    void prependRecent(QUuid id);
    void removeRecent(QUuid id);
    void writeRecentIDs(const QList<QUuid>& ids);

    Status ensureLibraryDirectories() const;
    Status persistMetadata() const;
    void loadLibrary();
    void keepRejectedMetadata() const;
    void ensureBuiltinPresets();

    // Decoded images by file path, valid while the file keeps its size and
    // modification time.
    struct CachedImage {
        qint64 size = 0;
        QDateTime modified;
        QImage image;
    };
    void rememberImage(const QString& path, const QImage& image) const;

    Options m_options;
    mutable QHash<QString, CachedImage> m_imageCache;
    QList<StampPreset> m_presets;
    std::optional<QUuid> m_selectedPresetID;
    FileDialogs* m_fileDialogs = nullptr;
};

} // namespace markwell
