// SPDX-License-Identifier: GPL-3.0-or-later
// Stamps placed by rule on many pages of a document at once, as the command
// line asks for them.
#pragma once

#include "document/StampAnchoring.h"
#include "document/StampItem.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace markwell {

class PdfDocument;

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

// Every request placed on the pages it names, in request order on each page.
// Fails with the page list's own text when a list does not fit the document.
Result<StampPageMap> placeStamps(const PdfDocument& document, const QList<StampRequest>& requests);

} // namespace markwell
