// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamps as placements: what a placed text stamp was drawn from, its
// drawing for one page, and the copy's final drawing when it is saved (the
// running number taken, page fields per page, sharp at the final size).
#pragma once

#include "document/StampItem.h"
#include "library/IncomingJournal.h"
#include "library/StampFields.h"
#include "library/TextStamp.h"
#include "platform/Error.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace markwell {

class PdfDocument;

// What a placed text stamp is drawn from. The initials, file name and free
// fields are fixed when it is placed; page, page count and number are filled
// for each drawing. The window draws each picture with the time of that
// drawing (the save's for the copy); the command line fixes it at its start.
struct TextStampSource {
    TextStampDefinition definition;
    QString name; // for the journal
    FieldValues values;
};

// Placement id to the text stamp it shows; placements not in it are images.
using TextStampSources = QHash<QUuid, TextStampSource>;

// The lines of `source` filled for page `pageIndex` (zero-based) of
// `pageCount`, with `number` (absent: its format is shown).
QStringList filledLines(
    const TextStampSource& source, qint64 pageIndex, qint64 pageCount, const std::optional<RunningNumber>& number);

// The stamp drawn for that page at 600 dpi of its real size (or of `size`,
// points, when given); null when it cannot be drawn.
QImage drawTextPlacement(const TextStampSource& source, qint64 pageIndex, qint64 pageCount,
    const std::optional<RunningNumber>& number, const std::optional<QSizeF>& size = std::nullopt);

// A saved copy's placements with every text stamp drawn for good, and what
// its journal line says.
struct FinishedCopy {
    StampPageMap stampsByPage;
    // A numbered or dated text stamp is on the copy: it goes into the journal.
    bool journaled = false;
    std::optional<RunningNumber> number; // taken for this copy
    JournalEntry entry; // number, pages, stamp names and initials; the rest is the caller's
};

// Draws every placement that has a source again, for its page, at 600 dpi
// of its size on the page. `takeNumber` is called once when a placement
// shows {Nr}, and not at all otherwise; its failure fails the whole copy.
// Placements that show the same text at the same size share their bytes,
// so the copy embeds that image once.
Result<FinishedCopy> finishTextStamps(const PdfDocument& document, const StampPageMap& stampsByPage,
    const TextStampSources& sources, const std::function<Result<RunningNumber>()>& takeNumber);

} // namespace markwell
