// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/SaveFlow.h"

#include "platform/FileDialogs.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace markwell {

// The build passes these to this file alone.
const bool builtExportSplashEnabled = MARKWELL_EXPORT_SPLASH_ENABLED;
// These two values are the defaults of every WorkspaceSettings built without its own values; a
// SaveFlow uses only the copy of the settings it was given.
const double builtExportSplashDuration = MARKWELL_EXPORT_SPLASH_DURATION;

SaveFlow::SaveFlow(FileDialogs* dialogs, WorkspaceSettings settings, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
{
}

void SaveFlow::setSplashShown(bool shown)
{
    // Emits only on a real change, so listeners see one signal when the splash shows and one when
    // it hides.
    if (m_splashShown == shown)
        return;
    m_splashShown = shown;
    emit splashShownChanged();
}

void SaveFlow::begin(std::function<void()> afterSave)
{
    // Returning here leaves m_afterSave alone, so the running save keeps its callback and the new
    // one is dropped.
    if (!m_hooks.hasDocument() || m_splashShown)
        return;
    m_afterSave = std::move(afterSave);
    if (!m_settings.exportSplashEnabled) {
        askAndSave();
        return;
    }
    m_hooks.report(QStringLiteral("Splash läuft … danach öffnet der Speicherdialog."));
    setSplashShown(true);
    // The duration is raised to at least 0.1 s before it becomes milliseconds: 2.5 s gives 2500
    // ms, and 0 or a negative value gives 100 ms.
    const int delayMs = static_cast<int>(std::max(0.1, m_settings.exportSplashDuration) * 1000.0);
    // The end runs later, so the QPointer makes it do nothing if this flow was destroyed before a
    // custom scheduler calls it.
    const QPointer<SaveFlow> self(this);
    auto end = [self] {
        if (!self)
            return;
        self->setSplashShown(false);
        self->askAndSave();
    };
    if (m_scheduleSplashEnd)
        m_scheduleSplashEnd(delayMs, std::move(end));
    else
        QTimer::singleShot(delayMs, this, std::move(end));
}

void SaveFlow::askAndSave()
{
    // The document can be closed during the splash, so it is checked again; finish(false) still
    // clears m_afterSave and emits finished.
    if (!m_hooks.hasDocument()) {
        finish(false);
        return;
    }
    // Without a dialogs object the path is empty and the cancel branch below runs. The dialog
    // opens in the documentFolder hook's folder, or with an empty folder when that hook is unset.
    const auto path = m_dialogs
        ? m_dialogs->chooseFileToSave(QStringLiteral("Neue PDF speichern"), QStringLiteral("PDF-Dokumente (*.pdf)"),
            QStringLiteral("gestempelt.pdf"), m_hooks.documentFolder ? m_hooks.documentFolder() : QString())
        : std::nullopt;
    if (!path) {
        m_hooks.report(QStringLiteral("Speichern abgebrochen."));
        finish(false);
        return;
    }
    const Result<QString> saved = m_hooks.write(*path);
    if (!saved) {
        m_hooks.report(QStringLiteral("Fehler beim Speichern: ") + saved.error().description());
        finish(false);
        return;
    }
    const QString notice = saved.value();
    // For example, the path /x/a.pdf with the notice N reports a.pdf followed by ". N"; an empty
    // notice adds nothing.
    m_hooks.report(QStringLiteral("PDF gespeichert: ") + QFileInfo(*path).fileName()
        + (notice.isEmpty() ? QString() : QStringLiteral(". ") + notice));
    finish(true);
}

void SaveFlow::finish(bool saved)
{
    // The callback is taken out before the signal, so a slot on finished that starts a new save
    // keeps its own callback instead of losing it.
    std::function<void()> afterSave = std::exchange(m_afterSave, {});
    emit finished(saved);
    // Not from inside the save: the caller waiting for it may be a close
    // event or a dialog that is still on the stack.
    if (saved && afterSave)
        QMetaObject::invokeMethod(this, std::move(afterSave), Qt::QueuedConnection);
}

} // namespace markwell
