// SPDX-License-Identifier: GPL-3.0-or-later
// Every readable error text of the program, in one table.
#include "platform/Error.h"

namespace markwell {

namespace {

// "Text: reason" where there is a reason, else the text alone.
QString withReason(const QString& text, const QString& reason)
{
    // For example, "Das Bild ist zu groß" with an empty reason becomes "Das Bild ist zu groß."
    // With a reason it becomes "Das Bild ist zu groß: " followed by the reason, with no period
    // added.
    return reason.isEmpty() ? text + QLatin1Char('.') : QStringLiteral("%1: %2").arg(text, reason);
}

} // namespace

// Every kind has a case that returns. A kind either ignores the reason, appends it through
// withReason, puts it in its text through arg, or returns the reason as the whole text.
QString Error::description() const
{
    switch (m_kind) {
    case ErrorKind::fileSystem:
        // The system's text is the whole message, with a fixed text only when none was given.
        return m_reason.isEmpty() ? QStringLiteral("Unbekannter Dateifehler.") : m_reason;
    case ErrorKind::folderNotCreated:
        return QStringLiteral("Ordner konnte nicht angelegt werden: %1").arg(m_reason);
    case ErrorKind::invalidFileName:
        return QStringLiteral("Ungültiger Dateiname: %1").arg(m_reason);
    case ErrorKind::notAnImage:
        return QStringLiteral("Die Datei ist kein lesbares Bild.");
    case ErrorKind::imageTooLarge:
        return withReason(QStringLiteral("Das Bild ist zu groß"), m_reason);
    case ErrorKind::imageNotEncoded:
        return QStringLiteral("Das Bild ließ sich nicht als PNG speichern.");
    case ErrorKind::libraryFileDamaged:
        return withReason(QStringLiteral("Die Stempelbibliothek ist beschädigt"), m_reason);
    case ErrorKind::builtinNotDrawn:
        return QStringLiteral("Builtin-Stempel konnte nicht erzeugt werden.");
    case ErrorKind::counterUnusable:
        return withReason(QStringLiteral("Keine laufende Nummer vergeben"), m_reason);
    case ErrorKind::journalNotWritten:
        return withReason(QStringLiteral("Eingangsbuch nicht fortgeschrieben"), m_reason);
    case ErrorKind::presetNotFound:
        return QStringLiteral("Der Stempel ist nicht in der Bibliothek.");
    case ErrorKind::presetNameEmpty:
        return QStringLiteral("Der Name darf nicht leer sein.");
    case ErrorKind::builtinNotRenamed:
        return QStringLiteral("Standardstempel behalten ihren Namen.");
    case ErrorKind::stampNotPrepared:
        return withReason(QStringLiteral("Stempel konnte nicht vorbereitet werden"), m_reason);
    // Both kinds fall through to one return, because their reason is already the whole sentence.
    // An empty reason gives an empty text.
    case ErrorKind::invalidPageList:
    case ErrorKind::invalidArguments:
        return m_reason;
    case ErrorKind::pdfUnreadable:
        // Unlike withReason, the reason goes in parentheses before the final period.
        return m_reason.isEmpty() ? QStringLiteral("Die Datei lässt sich nicht lesen.")
                                  : QStringLiteral("Die Datei lässt sich nicht lesen (%1).").arg(m_reason);
    case ErrorKind::pdfNotPdf:
        return QStringLiteral("Die Datei ist keine PDF-Datei.");
    case ErrorKind::pdfDamaged:
        return QStringLiteral("Die Datei ist beschädigt.");
    case ErrorKind::pdfEncrypted:
        return QStringLiteral("Die Datei ist mit einem Kennwort geschützt.");
    case ErrorKind::pdfWrongPassword:
        return QStringLiteral("Das Kennwort ist falsch.");
    case ErrorKind::pdfHasNoPages:
        return QStringLiteral("Das Dokument hat keine Seiten.");
    case ErrorKind::couldNotCreateConsumer:
        return withReason(QStringLiteral("PDF-Datei konnte nicht erstellt werden"), m_reason);
    case ErrorKind::couldNotCreateContext:
        return QStringLiteral("PDF-Kontext konnte nicht erstellt werden.");
    case ErrorKind::couldNotWriteFile:
        return withReason(QStringLiteral("PDF-Datei konnte nicht geschrieben werden"), m_reason);
    case ErrorKind::copyFailedCheck:
        return QStringLiteral("Die Kopie wäre fehlerhaft, die Zieldatei bleibt unverändert: %1").arg(m_reason);
    case ErrorKind::signedNoChanges:
        return QStringLiteral("Das Dokument ist zertifiziert und erlaubt keine Änderungen; ein Stempel würde die "
                              "Zertifizierung brechen. Es wurde nichts gespeichert.");
    case ErrorKind::signedFormFillingOnly:
        return QStringLiteral("Das Dokument ist zertifiziert und erlaubt nur das Ausfüllen von Formularen und "
                              "Unterschreiben; ein Stempel würde die Zertifizierung brechen. Es wurde nichts "
                              "gespeichert.");
    // The reason sits mid-sentence and is followed directly by a space and the closing sentence,
    // so it must end its own sentence.
    case ErrorKind::signedNotStampable:
        return QStringLiteral("Die signierte Datei kann nicht gestempelt werden, ohne die Signatur zu brechen: %1 "
                              "Es wurde nichts gespeichert.")
            .arg(m_reason);
    }
    // Reached only for a value outside the enumerators, since every listed kind returns inside the
    // switch.
    return m_reason;
}

} // namespace markwell
