// SPDX-License-Identifier: GPL-3.0-or-later
// One save the user starts: the splash first when it is on, then the save
// dialog and the write; and what waits for that save to succeed.
#pragma once

#include "platform/Error.h"

#include <QObject>
#include <QString>

#include <functional>

namespace markwell {

class FileDialogs;

// The splash as this build was configured (the CMake options
// MARKWELL_EXPORT_SPLASH_ENABLED and MARKWELL_EXPORT_SPLASH_DURATION).
extern const bool builtExportSplashEnabled;
extern const double builtExportSplashDuration; // seconds

struct WorkspaceSettings {
    bool exportSplashEnabled = builtExportSplashEnabled;
    double exportSplashDuration = builtExportSplashDuration; // seconds
};

class SaveFlow : public QObject {
    Q_OBJECT
public:
    // What is saved, asked only when it is needed: whether there is a
    // document, the write to the chosen file, and the status line.
    struct Hooks {
        std::function<bool()> hasDocument;
        // On success, what the status line adds after the file name (may be empty).
        std::function<Result<QString>(const QString& path)> write;
        std::function<void(const QString& text)> report;
        // Where the save dialog opens: the open document's folder.
        std::function<QString()> documentFolder;
    };

    // `dialogs` is not owned and may be null (every save is then cancelled).
    SaveFlow(FileDialogs* dialogs, WorkspaceSettings settings, Hooks hooks, QObject* parent = nullptr);

    const WorkspaceSettings& settings() const { return m_settings; }
    bool splashShown() const { return m_splashShown; }

    // Runs `job` once, `delayMs` later, on the UI thread; the splash's end
    // goes through it. Default: a timer. Tests end the splash themselves.
    using Scheduler = std::function<void(int delayMs, std::function<void()> job)>;
    void setSplashEndScheduler(Scheduler scheduler) { m_scheduleSplashEnd = std::move(scheduler); }

    // Shows the splash for its duration, then saves; with the splash off it
    // saves at once. Nothing happens without a document or while the splash
    // is shown (a second save dialog would stack on the first). `afterSave`
    // runs once, on a later turn of the event loop, when this save
    // succeeded; never when it was cancelled or failed.
    void begin(std::function<void()> afterSave = {});
    // The save itself: the dialog, the write and the status line.
    void askAndSave();

signals:
    void splashShownChanged();
    // A save ended: written, or cancelled or failed.
    void finished(bool saved);

private:
    void setSplashShown(bool shown);
    void finish(bool saved);

    FileDialogs* m_dialogs;
    WorkspaceSettings m_settings;
    Hooks m_hooks;
    bool m_splashShown = false;
    Scheduler m_scheduleSplashEnd;
    std::function<void()> m_afterSave;
};

} // namespace markwell
