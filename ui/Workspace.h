// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's state and every user action, each reporting its outcome
// on the status line. Views observe the change signals and call the actions.
#pragma once

#include "document/StampItem.h"
#include "library/StampLibrary.h"
#include "platform/Error.h"
#include "platform/FileDialogs.h"
#include "platform/PdfDocument.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace markwell {

struct WorkspaceSettings {
    bool exportSplashEnabled = MARKWELL_EXPORT_SPLASH_ENABLED;
    double exportSplashDuration = MARKWELL_EXPORT_SPLASH_DURATION; // seconds
};

class Workspace : public QObject {
    Q_OBJECT
public:
    // `dialogs` is not owned and must outlive the workspace; it also serves
    // the library's import dialog.
    explicit Workspace(FileDialogs* dialogs, WorkspaceSettings settings = {}, QObject* parent = nullptr);
    ~Workspace() override;

    static const QString initialStatusText;

    StampLibrary& stampLibrary() const { return *m_stampLibrary; }
    const std::shared_ptr<PdfDocument>& pdfDocument() const { return m_pdfDocument; }
    const StampPageMap& stampsByPage() const { return m_stampsByPage; }
    qint64 currentPageIndex() const { return m_currentPageIndex; }
    const std::optional<QUuid>& selectedStampID() const { return m_selectedStampID; }
    const QString& statusText() const { return m_statusText; }
    bool showExportSplash() const { return m_showExportSplash; }
    bool exportSplashEnabled() const { return m_settings.exportSplashEnabled; }
    double exportSplashDuration() const { return m_settings.exportSplashDuration; }

    QString pageDisplayText() const;
    qsizetype totalStampCount() const;
    qsizetype currentPageStampCount() const;

    // Writes from the editor canvas (two-way state).
    void setStampsByPage(StampPageMap map);
    void setCurrentPageIndex(qint64 index);
    void setSelectedStampID(std::optional<QUuid> id);
    void setStatusText(const QString& text);

    // Actions.
    void openPDF();
    void importStampToLibrary();
    void addStampToCurrentPage(const std::optional<StampPreset>& preset);
    void deleteSelectedStamp();
    void removePreset(const QUuid& presetID);
    void beginExportFlow();
    void exportPDF();
    // Runs `job` once, `delayMs` later, on the UI thread; the splash's end
    // goes through it. Default: a timer. Tests end the splash themselves.
    using Scheduler = std::function<void(int delayMs, std::function<void()> job)>;
    void setSplashEndScheduler(Scheduler scheduler) { m_scheduleSplashEnd = std::move(scheduler); }

    // A recent row or library tile was chosen.
    void chooseLibraryEntry(const StampPreset& preset);

    // The placement step: puts `image` centred on the current page, selects
    // it and returns it; fails with "Stempel konnte nicht vorbereitet werden.".
    Result<StampItem> addStampToCurrentPage(const QImage& image, const QUuid& presetID);

signals:
    void pdfDocumentChanged();
    void stampsByPageChanged();
    void currentPageIndexChanged();
    void selectedStampIDChanged();
    void statusTextChanged();
    void showExportSplashChanged();
    // Any of the above, or a change of the library.
    void changed();

private:
    void setShowExportSplash(bool shown);
    void setPdfDocument(std::shared_ptr<PdfDocument> document);

    FileDialogs* m_dialogs;
    WorkspaceSettings m_settings;
    std::unique_ptr<StampLibrary> m_stampLibrary;
    std::shared_ptr<PdfDocument> m_pdfDocument;
    StampPageMap m_stampsByPage;
    qint64 m_currentPageIndex = 0;
    std::optional<QUuid> m_selectedStampID;
    QString m_statusText;
    bool m_showExportSplash = false;
    Scheduler m_scheduleSplashEnd;
};

// Where the placement step puts a new stamp on `page`: centred on the
// visible box, 28 % of the width the user sees (at most 190 points), upright
// and `aspectRatio` wide over high as seen on screen. Page space.
QRectF newStampRect(const PageGeometry& page, double aspectRatio);

} // namespace markwell
