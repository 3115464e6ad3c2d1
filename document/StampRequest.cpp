// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/StampRequest.h"

#include "document/PageList.h"
#include "library/BuiltinStamps.h"
#include "library/StampLibrary.h"
#include "platform/ImageCodec.h"
#include "platform/PageGeometry.h"
#include "platform/PdfDocument.h"
#include "platform/StampFonts.h"
#include "platform/TurnedFrame.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>

namespace markwell {

namespace {

QString pointsText(double value)
{
    // German number style with six significant digits, as the user reads it in an error text: 24
    // gives "24" and 12.5 gives "12,5".
    return QLocale(QLocale::German).toString(value, 'g', 6);
}

// The widest stamp of `aspectRatio` that stays on the visible page at
// `margin` from the edges it is put against.
double widthThatFits(const PageGeometry& page, double aspectRatio, StampPosition position, double margin)
{
    // Uses display size, so on a page turned by 90 or 270 degrees the visible width and height are
    // swapped relative to the media box.
    const QSizeF visible = displaySize(page);
    // A stamp rests against one edge per axis, so the margin is taken off once per axis. A centred
    // stamp gets no margin at all.
    const double inset = position == StampPosition::Center ? 0 : margin;
    // Example: a visible page of 595 × 842, margin 24 and aspect 2 gives min(571, 818 × 2) = 571,
    // so width is the limit.
    return std::min(visible.width() - inset, (visible.height() - inset) * aspectRatio);
}

// A library entry or a built-in the library lacks, as a name to match.
struct Candidate {
    QString name;
    std::optional<StampPreset> preset;
    std::optional<BuiltinStampDefinition> builtin;
};

// Library entries come first, in library order. Built-ins the library does not hold follow. A
// built-in entry whose key has no definition today keeps its stored name and no builtin, so it is
// resolved through its image.
QList<Candidate> candidates(const StampLibrary& library, const QDateTime& now)
{
    const QList<BuiltinStampDefinition> definitions = builtinDefinitions(now);
    QList<Candidate> list;
    for (const StampPreset& preset : library.presets()) {
        Candidate candidate { preset.displayName(), preset, std::nullopt };
        if (preset.isBuiltin()) {
            const auto it = std::find_if(definitions.cbegin(), definitions.cend(),
                [&](const BuiltinStampDefinition& definition) { return definition.key == preset.builtinKey(); });
            if (it != definitions.cend()) {
                // Today's name: the entry's may be an earlier day's.
                candidate.name = it->displayName;
                candidate.builtin = *it;
            }
        }
        list.append(candidate);
    }
    for (const BuiltinStampDefinition& definition : definitions) {
        // Only candidates already tied to a definition count, so a library entry merely named like
        // a built-in does not hide it.
        const bool listed = std::any_of(list.cbegin(), list.cend(),
            [&](const Candidate& candidate) { return candidate.builtin && candidate.builtin->key == definition.key; });
        if (!listed)
            list.append({ definition.displayName, std::nullopt, definition });
    }
    return list;
}

} // namespace

Result<StampRequest> StampRequest::fromImage(const QImage& image, std::optional<QUuid> presetID)
{
    const Result<QByteArray> png = encodePng(image);
    if (!png)
        return Error(ErrorKind::stampNotPrepared);
    StampRequest request;
    request.png = *png;
    const QSizeF size = image.size();
    // The max with 1.0 keeps a zero-height image from dividing by zero.
    request.aspectRatio = effectiveAspectRatio(size.width() / std::max(size.height(), 1.0));
    request.presetID = presetID;
    return request;
}

Result<StampPageMap> placeStamps(const PdfDocument& document, const QList<StampRequest>& requests)
{
    if (document.pageCount() == 0)
        return Error(ErrorKind::invalidPageList, QStringLiteral("Das Dokument hat keine Seiten."));
    StampPageMap map;
    for (const StampRequest& request : requests) {
        QList<qint64> pages;
        if (request.pages) {
            // A list that does not parse aborts the whole call, so no partial map is returned.
            auto parsed = parsePageList(*request.pages, document.pageCount());
            if (!parsed)
                return parsed.error();
            pages = std::move(parsed).value();
        } else {
            for (qint64 index = 0; index < document.pageCount(); ++index)
                pages.append(index);
        }
        for (const qint64 index : pages) {
            const std::optional<PdfPage> page = document.page(index);
            // Pages the document cannot open are skipped without failing.
            if (!page)
                continue;
            // The turned stamp's bounding box is what must fit, per unit of
            // the upright width.
            const auto [c, s] = exactCosSin(request.look.rotation);
            // Width of the turned bounding box per unit of upright width: |c|·w + |s|·h, with h =
            // w / aspectRatio.
            const double boundsPerWidth = std::abs(c) + std::abs(s) / request.aspectRatio;
            // The turned box's width over its height. Example: aspect 2 turned 90° gives
            // boundsPerWidth 0.5 and boundsAspect 0.5/1 = 0.5.
            const double boundsAspect = boundsPerWidth / (std::abs(s) + std::abs(c) / request.aspectRatio);
            // The widest box of that aspect that fits, turned back into the upright width. In the
            // example, a fitting box 300 wide gives an upright width of 600.
            const double fits
                = widthThatFits(page->geometry, boundsAspect, request.position, request.margin) / boundsPerWidth;
            // Written negated so that a NaN result is also refused.
            if (!(fits >= smallestPlacedStamp))
                return Error(ErrorKind::invalidPageList,
                    QStringLiteral("Seite %1 hat bei %2 Punkt Rand keinen Platz für den Stempel.")
                        .arg(index + 1)
                        .arg(pointsText(request.margin)));
            // The asked or default width is capped at what fits. The height follows from the
            // aspect ratio, so shrinking keeps the shape.
            const double width = std::min(request.width.value_or(defaultStampWidth(page->geometry)), fits);
            const QSizeF shown(width, width / request.aspectRatio);
            const QRectF bounds = turnedBounds(QRectF(QPointF(0, 0), shown), request.look.rotation);
            // The turned box is anchored, not the upright frame, so the edge and margin hold for
            // what the user sees.
            const QRectF placed = anchoredStampRect(page->geometry, bounds.size(), request.position, request.margin);
            QRectF rect = placed;
            // At 0° or 180° the box equals the upright size and `placed` is used as is.
            if (bounds.size() != shown) {
                // The upright stamp about the centre of its turned box.
                const QPointF centre = pageRectToDisplay(page->geometry, placed).center();
                rect = displayRectToPage(page->geometry,
                    QRectF(centre.x() - shown.width() / 2, centre.y() - shown.height() / 2, shown.width(),
                        shown.height()));
            }
            // Each item gets the request's PNG bytes, so all pages share one QByteArray.
            StampItem item(index, rect, request.aspectRatio, request.png, request.presetID);
            item.look = normalizedLook(request.look);
            insertStamp(map, item);
        }
    }
    return map;
}

Result<LibraryStamp> findLibraryStamp(
    const StampLibrary& library, const std::optional<QString>& name, const QDateTime& now)
{
    const QList<Candidate> all = candidates(library, now);
    std::optional<Candidate> chosen;
    if (!name) {
        const std::optional<StampPreset> active = library.selectedPreset();
        if (!active)
            return Error(ErrorKind::invalidArguments,
                QStringLiteral("Die Bibliothek hat keinen aktiven Stempel; bitte --stamp angeben."));
        // If the active preset is not among the candidates, `chosen` stays empty and the check
        // after the branch reports it.
        for (const Candidate& candidate : all)
            if (candidate.preset && candidate.preset->id() == active->id())
                chosen = candidate;
    } else {
        // Rules are tried in order, and the first rule with any match ends the search. An exact
        // name therefore wins over a case-insensitive one, and both win over the "name: " prefix.
        const QList<std::function<bool(const QString&)>> rules {
            [&](const QString& candidate) { return candidate == *name; },
            [&](const QString& candidate) { return candidate.compare(*name, Qt::CaseInsensitive) == 0; },
            [&](const QString& candidate) {
                return candidate.startsWith(*name + QStringLiteral(": "), Qt::CaseInsensitive);
            },
        };
        QList<Candidate> matches;
        for (const auto& matchesName : rules) {
            for (const Candidate& candidate : all)
                if (matchesName(candidate.name))
                    matches.append(candidate);
            if (!matches.isEmpty())
                break;
        }
        // Several matches under the same rule are ambiguous and refused rather than resolved by
        // order.
        if (matches.size() > 1)
            return Error(ErrorKind::invalidArguments,
                QStringLiteral("--stamp: %1 Bibliothekseinträge heißen „%2“.").arg(matches.size()).arg(*name));
        if (matches.isEmpty()) {
            // The error text lists every candidate name, built-ins included, in candidate order.
            QStringList names;
            for (const Candidate& candidate : all)
                names << candidate.name;
            return Error(ErrorKind::invalidArguments,
                QStringLiteral("--stamp: Kein Stempel „%1“ in der Bibliothek. Vorhanden: %2.")
                    .arg(*name, names.join(QStringLiteral(", "))));
        }
        chosen = matches.first();
    }
    if (!chosen)
        return Error(ErrorKind::invalidArguments, QStringLiteral("Der aktive Stempel fehlt in der Bibliothek."));

    // A built-in with no library entry has no preset id.
    LibraryStamp stamp { {}, chosen->preset ? std::optional(chosen->preset->id()) : std::nullopt, chosen->name };
    if (chosen->builtin) {
        // Fonts are loaded before a built-in is drawn; drawing may still fail, which is checked
        // below.
        loadStampFonts();
        const BuiltinStampDefinition& definition = *chosen->builtin;
        stamp.image = makeBuiltinStampImage(definition.title, definition.subtitle, definition.tint);
        if (stamp.image.isNull())
            return Error(ErrorKind::builtinNotDrawn);
    } else if (const std::optional<QImage> image = library.image(*chosen->preset); image && !image->isNull()) {
        stamp.image = *image;
    } else {
        return Error(
            ErrorKind::invalidArguments, QStringLiteral("Das Bild des Stempels „%1“ fehlt.").arg(chosen->name));
    }
    return stamp;
}

} // namespace markwell
