// SPDX-License-Identifier: GPL-3.0-or-later
// The user's text stamps: their definitions in "text-stamps.json", each shown
// in the library by an ordinary entry whose PNG is the stamp's preview; and
// the two preferences placing them needs (the user's initials, the values
// last typed into free fields).
#pragma once

#include "library/StampFields.h"
#include "library/TextStamp.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

namespace markwell {

class StampLibrary;
class StampPreset;

namespace preferenceKeys {
inline const QString initials = QStringLiteral("Markwell.initials");
inline const QString fieldValues = QStringLiteral("Markwell.lastFieldValues");
} // namespace preferenceKeys

class TextStampStore : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Runs `job` once, `delayMs` later, on the UI thread.
    using Scheduler = std::function<void(int delayMs, std::function<void()> job)>;

    // Reads the definitions of `library`'s folder; a damaged file leaves the
    // list empty (and is not overwritten until the next change).
    explicit TextStampStore(StampLibrary& library, Clock clock = {}, QObject* parent = nullptr);

    // Definitions whose library entry exists.
    QList<TextStampDefinition> definitions() const;
    std::optional<TextStampDefinition> definition(const QUuid& presetID) const;
    // The problem reading the file had, if any.
    const std::optional<Error>& loadError() const { return m_loadError; }

    // The preview shown in the library: fields filled with now, the next
    // number and samples.
    static QStringList previewLines(const TextStampDefinition& definition, const QDateTime& now,
        const QString& initials, const QHash<QString, QString>& free = {},
        std::optional<RunningNumber> number = std::nullopt);
    QImage preview(const TextStampDefinition& definition) const;
    // Draws the previews of stamps that show a date, time or number again,
    // so the library does not show an old day; the library file is not
    // touched. Failures only leave an older preview.
    void refreshPreviews();
    // From now on draws those previews again whenever the running number
    // moves on, here or in another process, so they show the next one, and
    // announces counterMoved().
    void followCounter();
    // From now on draws those previews again when the clock's minute
    // changes, and announces minuteChanged(). `scheduler` (default: a
    // precise timer) is asked for each next minute; a new one replaces the
    // one before, whose pending jobs then do nothing.
    void followClock(Scheduler scheduler = {});

    // A new library entry named `name` for `definition` (its presetID is set);
    // it becomes the active entry.
    Result<StampPreset> create(const QString& name, TextStampDefinition definition);
    // New look and name for the text stamp of `presetID`.
    Result<void> update(const QUuid& presetID, const QString& name, TextStampDefinition definition);

    // The user's initials; empty until given once.
    QString initials() const;
    void setInitials(const QString& initials);
    // Values last typed into free fields, by field name.
    QHash<QString, QString> lastFieldValues() const;
    void rememberFieldValues(const QHash<QString, QString>& values);

    QDateTime now() const;
    // The clock `now()` reads; empty: the system's.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void definitionsChanged();
    // The shared counter changed on disk (the next number is another one).
    void counterMoved();
    // The clock reached a new minute (after the previews were redrawn).
    void minuteChanged();

private:
    Result<void> store(QList<TextStampDefinition> definitions);
    QByteArray readCounterFile() const;
    void scheduleNextMinute();

    StampLibrary& m_library;
    Clock m_clock;
    QList<TextStampDefinition> m_definitions;
    std::optional<Error> m_loadError;
    QFileSystemWatcher* m_counterWatcher = nullptr;
    QByteArray m_counterSeen;
    Scheduler m_minuteScheduler;
    QTimer* m_minuteTimer = nullptr;
    quint64 m_minuteGeneration = 0; // jobs of an earlier scheduler are stale
};

} // namespace markwell
