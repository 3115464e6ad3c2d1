// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of text stamps: what placing one must ask, the picture
// of a placed one (its page fields for its page), what each placement was
// drawn from, and the saved copy's number and journal line.
#pragma once

#include "document/TextPlacements.h"
#include "library/TextStampStore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

namespace markwell {

class PdfDocument;
class StampLibrary;

// What the user is asked before a text stamp is placed.
struct FieldRequest {
    QUuid presetID;
    QString stampName;
    QStringList free; // free fields, in order of appearance
    QHash<QString, QString> lastValues; // offered again
    bool askInitials = false; // the stamp shows {Kürzel} and none is known yet
};

class TextStampPlacing {
public:
    explicit TextStampPlacing(StampLibrary& library, TextStampStore::Clock clock = {});

    TextStampStore& store() { return *m_store; }
    const TextStampStore& store() const { return *m_store; }

    bool isTextStamp(const QUuid& presetID) const { return m_store->definition(presetID).has_value(); }
    // Absent when the entry is no text stamp or needs nothing asked.
    std::optional<FieldRequest> request(const QUuid& presetID) const;

    // What a placement of `presetID` is drawn from, with the answers given
    // (remembered for next time) and the document's file name.
    std::optional<TextStampSource> source(
        const QUuid& presetID, const QHash<QString, QString>& answers, const QString& fileName);
    // Its picture on page `pageIndex` as the next save would write it: the
    // store's time now and the next number free now.
    QImage image(const TextStampSource& source, qint64 pageIndex, qint64 pageCount) const;

    // A placed text stamp whose picture no longer shows what the next save
    // writes (the minute, the day or the next number moved on, or an undo
    // brought back an older picture), with the picture it should show.
    struct PictureChange {
        qint64 pageIndex = 0;
        QUuid id;
        QByteArray png;
    };
    // The pictures of `stampsByPage` that differ from what a save at `now`
    // would write, drawn at the proportions of the placed rectangle as seen.
    // Placements showing
    // the same text share the bytes.
    QList<PictureChange> stalePictures(
        const PdfDocument& document, const StampPageMap& stampsByPage, const QDateTime& now);

    void placed(const QUuid& placementID, const TextStampSource& source) { m_sources.insert(placementID, source); }
    // Copies (id, origin id) made by copying placements onto other pages:
    // they are drawn from their origin's source, and when it shows page
    // fields their pictures in `lists` are drawn again for their pages.
    void copied(const QList<std::pair<QUuid, QUuid>>& copies, std::map<qint64, std::optional<QList<StampItem>>>& lists,
        const PdfDocument& document);
    // Another document: no placement is left.
    void clear() { m_sources.clear(); }
    const TextStampSources& sources() const { return m_sources; }

    // The copy about to be saved at `now`: text stamps drawn for good with
    // that time, a number taken from the shared counter when one shows {Nr}.
    Result<FinishedCopy> finish(
        const PdfDocument& document, const StampPageMap& stampsByPage, const QDateTime& now) const;
    // After the copy was written to `output`: its journal line, when it
    // carries a numbered or dated stamp. Returns what the status line adds
    // ("Eingangsnummer …", or why the journal was not written); empty when
    // there is nothing to say.
    QString journal(const FinishedCopy& copy, const QString& source, const QString& output) const;

private:
    // PNG bytes of the picture, taken from `drawn` or drawn and added there.
    // `aspectRatio`: of the placed rectangle as seen.
    QByteArray picture(const TextStampSource& source, qint64 pageIndex, qint64 pageCount, double aspectRatio,
        const RunningNumber& next, const QDateTime& now, QHash<QString, QByteArray>& drawn) const;

    StampLibrary& m_library;
    std::unique_ptr<TextStampStore> m_store;
    TextStampSources m_sources;
    // Placed pictures by what they show, as the last stalePictures() and
    // copied() drew them.
    QHash<QString, QByteArray> m_pictures;
};

} // namespace markwell
