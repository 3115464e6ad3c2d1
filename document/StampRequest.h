// SPDX-License-Identifier: GPL-3.0-or-later
// Stamps placed by rule on many pages of a document at once, as the command
// line asks for them, and the library stamp such a rule names.
#pragma once

#include "document/StampAnchoring.h"
#include "document/StampItem.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace markwell {

class PdfDocument;
class StampLibrary;

struct StampRequest {
    // PNG bytes, encoded once: every placement shares them, so the copy
    // embeds the image once however many pages carry it.
    QByteArray png;
    double aspectRatio = 1.0; // width over height as seen
    std::optional<double> width; // points as seen; absent: as a newly inserted stamp
    StampPosition position = StampPosition::TopRight;
    double margin = 24; // points from the edges the stamp is put against
    std::optional<QString> pages; // a page list ("1-3, 7"); absent: every page
    std::optional<QUuid> presetID;

    // `image` encoded as the window's placement step encodes it; fails when
    // the image is null or cannot be encoded.
    static Result<StampRequest> fromImage(const QImage& image, std::optional<QUuid> presetID = std::nullopt);
};

// Narrowest stamp worth placing, in points as seen; a page with less room
// than this at the asked margin cannot carry the stamp.
inline constexpr double smallestPlacedStamp = 1.0;

// Every request placed on the pages it names, in request order on each page.
// A stamp wider or taller than the visible page leaves at its margin is made
// as large as fits there (aspect kept). Fails with the page list's own text
// when a list does not fit the document, when the document has no pages,
// and when a page leaves less than smallestPlacedStamp at the margin.
Result<StampPageMap> placeStamps(const PdfDocument& document, const QList<StampRequest>& requests);

// A library stamp chosen for one use.
struct LibraryStamp {
    QImage image;
    std::optional<QUuid> presetID;
    QString displayName;
};

// The library entry called `name` (exactly, then ignoring case, then a
// dated built-in's name without its date, "Eingegangen am"), or the active
// entry when `name` is empty. The five built-ins are always on offer, also
// when the library has no entry for them (it could not be set up), and are
// drawn here for `now`: a dated one shows that day even when the library
// could not redraw its files. Fails with the text for the user when no entry
// or several match, or the entry's image is missing.
Result<LibraryStamp> findLibraryStamp(
    const StampLibrary& library, const std::optional<QString>& name, const QDateTime& now);

} // namespace markwell
