// SPDX-License-Identifier: GPL-3.0-or-later
// The status texts' table.
#include "model/StatusTexts.h"

namespace markwell {

QString statusPattern(StatusText status)
{
    // There is no default case, so a value outside the enumerators falls through to the empty
    // string at the end.
    switch (status) {
    case StatusText::initial:
        return QStringLiteral("PDF laden, Stempelbibliothek füllen und loslegen.");
    case StatusText::noActiveStamp:
        return QStringLiteral("Kein aktiver Stempel gewählt.");
    case StatusText::opacity:
        // Only "%1" is a placeholder here. The second percent sign is followed by a dot, not a
        // digit, so arg() leaves it as a literal sign.
        return QStringLiteral("Deckkraft: %1 %.");
    case StatusText::blendMultiply:
        return QStringLiteral("Mischmodus: Multiplizieren.");
    case StatusText::blendNormal:
        return QStringLiteral("Mischmodus: Normal.");
    case StatusText::turned:
        return QStringLiteral("Stempel gedreht: %1°.");
    case StatusText::turnedSmaller:
        return QStringLiteral("Stempel gedreht: %1°, verkleinert, damit er auf die Seite passt.");
    case StatusText::lookNotStored:
        return QStringLiteral("Vorgabe nicht gespeichert: %1");
    case StatusText::lookStored:
        // This text takes two values in one pass: %1 inside the quotes and %2 after the colon.
        return QStringLiteral("Vorgabe für „%1“: %2.");
    case StatusText::lookNotReset:
        return QStringLiteral("Vorgabe nicht zurückgesetzt: %1");
    case StatusText::lookReset:
        // This text has no placeholder, so statusMessage is called with the status alone.
        return QStringLiteral("Vorgabe für „%1“ zurückgesetzt: neue Stempel deckend, normal, gerade.");
    case StatusText::undoIncomplete:
        return QStringLiteral("Rückgängig nicht vollständig: %1");
    case StatusText::undone:
        return QStringLiteral("Rückgängig: %1");
    case StatusText::redoIncomplete:
        return QStringLiteral("Wiederholen nicht vollständig: %1");
    case StatusText::redone:
        return QStringLiteral("Wiederholt: %1");
    case StatusText::pdfNotLoaded:
        return QStringLiteral("PDF konnte nicht geladen werden: %1");
    case StatusText::pdfGone:
        // %1 sits in the middle of the sentence, so the value must be something that reads as the
        // subject, unlike the trailing %1 of pdfNotLoaded.
        return QStringLiteral("PDF konnte nicht geladen werden: %1 gibt es nicht mehr.");
    case StatusText::pdfLoaded:
        return QStringLiteral("PDF geladen: %1");
    case StatusText::documentPreparing:
        return QStringLiteral("Dokument wird noch vorbereitet …");
    case StatusText::importCancelled:
        return QStringLiteral("Import abgebrochen.");
    case StatusText::notImported:
        return QStringLiteral("Stempel konnte nicht importiert werden: %1");
    case StatusText::importedWithoutWhite:
        return QStringLiteral("Stempel ohne weißen Hintergrund importiert: %1");
    case StatusText::imported:
        return QStringLiteral("Stempel importiert: %1");
    case StatusText::entryImageMissing:
        return QStringLiteral("Weißer Hintergrund nicht entfernt: Das Bild des Eintrags fehlt.");
    case StatusText::alreadyTransparent:
        return QStringLiteral("Das Bild hat schon einen durchsichtigen Hintergrund.");
    case StatusText::whiteNotRemoved:
        return QStringLiteral("Weißer Hintergrund nicht entfernt: %1");
    case StatusText::whiteRemoved:
        return QStringLiteral("Neuer Eintrag ohne weißen Hintergrund: %1");
    case StatusText::dropRefused:
        return QStringLiteral("Ablegen nicht möglich: Bitte eine PDF-Datei oder PNG-Bilder ablegen.");
    case StatusText::someImported:
        // This text needs three values. %1 and %2 are the two counts around "von", and %3 follows
        // the semicolon.
        return QStringLiteral("%1 von %2 importiert; %3");
    case StatusText::stampPlaced:
        // %1 is the page and %2 the text after the colon; both are filled together, so a %2 inside
        // the first value is not expanded.
        return QStringLiteral("Stempel auf Seite %1 eingefügt: %2");
    case StatusText::stampDeleted:
        return QStringLiteral("Ausgewählter Stempel gelöscht.");
    case StatusText::entryNotRemoved:
        return QStringLiteral("Stempel konnte nicht entfernt werden: %1");
    case StatusText::entryRemoved:
        return QStringLiteral("Stempel aus Bibliothek entfernt.");
    case StatusText::entryNotRenamed:
        return QStringLiteral("Stempel konnte nicht umbenannt werden: %1");
    case StatusText::entryRenamed:
        return QStringLiteral("Stempel umbenannt: %1");
    case StatusText::pagesCarryItAlready:
        return QStringLiteral("Alle gewählten Seiten tragen den Stempel schon.");
    case StatusText::copiedToOne:
        // This text and copiedToMany end without a full stop, so one of the two texts below that
        // begin with a comma can follow them.
        return QStringLiteral("Stempel auf 1 weitere Seite übernommen");
    case StatusText::copiedToMany:
        return QStringLiteral("Stempel auf %1 weitere Seiten übernommen");
    case StatusText::copyMadeSmaller:
        // This text begins with a comma and a space, so it is only a continuation appended to
        // another text and never stands alone.
        return QStringLiteral(", dort verkleinert, damit er auf die Seite passt.");
    case StatusText::copiesMadeSmaller:
        return QStringLiteral(", auf %1 davon verkleinert, damit er auf die Seite passt.");
    case StatusText::activeStamp:
        return QStringLiteral("Aktiver Stempel: %1");
    case StatusText::pdfClosed:
        return QStringLiteral("PDF geschlossen: %1");
    }
    // This is reached only for a value that matches no case, such as an integer cast to
    // StatusText.
    return {};
}

} // namespace markwell
