// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the whole call before anything is written (arguments, every
// target, the stamps), then stamps each input through the same exporter as
// the window.
#include "app/StampCommand.h"

#include "app/StampArguments.h"
#include "app/StampCommandFiles.h"
#include "app/StampCommandReport.h"

#include "app/StampCommandText.h"
#include "document/StampRequest.h"
#include "library/LibraryFolder.h"
#include "library/LibraryPreferences.h"
#include "library/PresetLooks.h"
#include "library/StampLibrary.h"
#include "library/TextStampStore.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

#include <QFile>
#include <QImageReader>

#include <memory>
#include <optional>

namespace markwell {

namespace {

// Asks Qt again on every call. The names are lowercased and de-duplicated, and kept in the order
// Qt lists them.
QStringList readableImageSuffixes()
{
    QStringList suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes << QString::fromLatin1(format).toLower();
    suffixes.removeDuplicates();
    return suffixes;
}

// `text` broken at spaces into lines of at most 78 characters, the first
// starting `firstIndent` characters in, the others flush left.
QString wrapped(const QString& text, qsizetype firstIndent)
{
    // Counts columns across the whole text, starting at `firstIndent` for the first line; the
    // limit of 78 includes that indent.
    QString result;
    qsizetype column = firstIndent;
    bool lineStart = true;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // A word that would pass column 78 starts a new line, unless the line is still empty. A
        // word longer than a line therefore stands alone and is never split. For example, at
        // column 70 the word "jpeg" fits (70 + 1 + 4 = 75), while at column 75 it moves down.
        if (!lineStart && column + 1 + word.size() > 78) {
            result += QLatin1Char('\n');
            column = 0;
            lineStart = true;
        }
        if (!lineStart) {
            result += QLatin1Char(' ');
            ++column;
        }
        result += word;
        column += word.size();
        lineStart = false;
    }
    return result;
}

// A --stamp value naming an image file rather than a library entry: it ends
// in a suffix of an image format the program reads, or holds a folder
// separator.
bool namesFile(const QByteArray& value)
{
    // Any '/' counts as a file, even without an image suffix, as in "./stempel". Without one, the
    // text after the last dot decides: "Eingang.PNG" is a file, while "Dr. Meyer" stays a library
    // name because " Meyer" is no readable format.
    if (value.contains('/'))
        return true;
    const qsizetype dot = value.lastIndexOf('.');
    return dot >= 0 && readableImageSuffixes().contains(QString::fromLocal8Bit(value.mid(dot + 1)).toLower());
}

// A read failure, an image too large, and any other decode failure or empty image each get their
// own message. All of them are usage errors, so the call stops before any file is written.
Result<QImage> stampImageFile(const QByteArray& path)
{
    const QString shown = displayPath(path);
    const Result<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return usageError(
            QStringLiteral("--stamp: „%1“ lässt sich nicht lesen (%2).").arg(shown, bytes.error().reason()));
    const Result<QImage> decoded = decodeImage(bytes.value());
    // Success needs both a decoded value and a non-null image; anything else falls through to the
    // error messages below.
    if (decoded && !decoded.value().isNull())
        return decoded;
    if (!decoded && decoded.error().kind() == ErrorKind::imageTooLarge)
        return usageError(QStringLiteral("--stamp: „%1“: %2").arg(shown, decoded.error().description()));
    return usageError(QStringLiteral("--stamp: „%1“ ist keine lesbare Bilddatei (lesbar: %2).")
                          .arg(shown, readableImageSuffixes().join(QStringLiteral(", "))));
}

// The library, made only when a stamp is taken from it (an image file alone
// needs no library folder); a set-up problem is told once, on standard error.
class LazyLibrary {
public:
    // `report` is held by reference and must outlive this object; in runStampCommand both live in
    // the same scope.
    LazyLibrary(std::function<QDateTime()> clock, StampReport& report)
        : m_clock(std::move(clock))
        , m_report(report)
    {
    }

    // The library is built on the first call only and kept for the rest of the call. Only the
    // first set-up error is kept. It becomes one warning, and the library is still returned and
    // used.
    const StampLibrary& get()
    {
        if (!m_library) {
            std::optional<Error> problem;
            StampLibrary::Options options;
            options.clock = m_clock;
            options.reportSetupFailure = [&problem](const Error& error) {
                if (!problem)
                    problem = error;
            };
            m_library = std::make_unique<StampLibrary>(options);
            if (problem)
                m_report.warning(QStringLiteral("Die Stempelbibliothek in „%1“ ließ sich nicht auffrischen (%2); "
                                                "eingebaute Stempel werden für diesen Aufruf neu gezeichnet.")
                                     .arg(m_library->libraryRoot(), problem->description()));
        }
        return *m_library;
    }

private:
    std::function<QDateTime()> m_clock;
    StampReport& m_report;
    std::unique_ptr<StampLibrary> m_library;
};

// The request's place on the page from its options and the defaults; a
// text stamp keeps its real width unless one is given. The look of a
// library entry's stamp comes from the options, then from the look the
// user gave the entry, then is that of a new stamp.
StampRequest positioned(StampRequest request, const StampOptions& options, const StampOptions& defaults,
    const std::optional<StampLook>& entryLook = std::nullopt)
{
    // Each look value comes from, in order: the stamp's own option, the options given before the
    // first --stamp, the look stored for the library entry, and finally a new StampLook. With
    // "--opacity 50 --stamp A --opacity 80", A gets 0.8.
    const StampLook entry = entryLook.value_or(StampLook {});
    request.pages = options.pages ? options.pages : defaults.pages;
    request.position = options.position.value_or(defaults.position.value_or(StampPosition::TopRight));
    request.margin = options.margin.value_or(defaults.margin.value_or(24.0));
    // When neither scope gives a width, the request keeps the width it arrived with.
    if (options.width || defaults.width)
        request.width = options.width ? options.width : defaults.width;
    request.look.opacity = options.opacity.value_or(defaults.opacity.value_or(entry.opacity));
    request.look.blend = options.blend.value_or(defaults.blend.value_or(entry.blend));
    request.look.rotation = options.rotation.value_or(defaults.rotation.value_or(entry.rotation));
    return request;
}

// The order is fixed. --text is checked first, then a value that names an image file, then a
// library entry found by name, or with no name when --stamp was absent. A library entry that
// texts.fromLibrary takes is built as a text stamp; every other entry becomes an image stamp.
Result<StampRequest> resolveStamp(const StampOptions& options, const StampOptions& defaults, LazyLibrary& library,
    const QDateTime& now, CommandTextStamps& texts)
{
    QImage image;
    std::optional<QUuid> presetID;
    if (options.text) {
        Result<StampRequest> text = texts.fromText(*options.text);
        if (!text)
            return text.error();
        return positioned(std::move(text).value(), options, defaults);
    }
    if (options.stamp && namesFile(*options.stamp)) {
        Result<QImage> read = stampImageFile(*options.stamp);
        if (!read)
            return read.error();
        image = read.value();
    } else {
        const std::optional<QString> name
            = options.stamp ? std::optional(QString::fromLocal8Bit(*options.stamp)) : std::nullopt;
        Result<LibraryStamp> found = findLibraryStamp(library.get(), name, now);
        if (!found)
            return usageError(found.error().description());
        image = found.value().image;
        presetID = found.value().presetID;
        if (presetID) {
            // An empty optional lets the entry continue below as an image stamp; a filled one that
            // failed ends the call.
            if (std::optional<Result<StampRequest>> text
                = texts.fromLibrary(library.get(), *presetID, found.value().displayName)) {
                if (!*text)
                    return text->error();
                return positioned(
                    std::move(*text).value(), options, defaults, PresetLooks(library.get()).look(*presetID));
            }
        }
    }

    auto request = StampRequest::fromImage(image, presetID);
    if (!request)
        return usageError(request.error().description());
    // Only library entries have a stored look; an image file gets its look from the options or
    // from a new stamp.
    const std::optional<StampLook> entryLook
        = presetID ? PresetLooks(library.get()).look(*presetID) : std::optional<StampLook>();
    return positioned(std::move(request).value(), options, defaults, entryLook);
}

// The whole of `source`, or of standard input for "-"; `option` names
// the option it came with in an error.
Result<QByteArray> readFileList(const QByteArray& source, std::FILE* in, const QString& option)
{
    if (source != "-") {
        Result<QByteArray> bytes = readWholeFile(source);
        if (!bytes)
            return usageError(QStringLiteral("%1: „%2“ lässt sich nicht lesen (%3).")
                                  .arg(option, displayPath(source), bytes.error().reason()));
        return bytes;
    }
    QByteArray bytes;
    // 65,536 bytes per fread, appended as they come, so the list may be any length.
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, qsizetype(got));
    if (std::ferror(in))
        return usageError(QStringLiteral("%1: Die Standardeingabe lässt sich nicht lesen.").arg(option));
    return bytes;
}

// Each failure leaves the outcome as Failed, with a reason, before anything is written for that
// file. The --no-clobber check comes first, so an existing output is skipped without reading the
// input.
FileOutcome stampFile(const QByteArray& input, const QByteArray& output, const QList<StampRequest>& requests,
    const Invocation& invocation, CommandTextStamps& texts)
{
    FileOutcome outcome { input, output, FileOutcome::Status::Failed, {}, {}, {}, {}, {} };
    if (invocation.noClobber && pathExists(output)) {
        outcome.reason = QStringLiteral("„%1“ gibt es schon; nicht ersetzt.").arg(displayPath(output));
        return outcome;
    }
    const Result<QByteArray> bytes = readWholeFile(input);
    if (!bytes) {
        outcome.reason = QStringLiteral("PDF konnte nicht geladen werden: ") + bytes.error().description();
        return outcome;
    }
    // One password, the one read from --password-file, is tried for every input.
    const auto opened = PdfDocument::openData(bytes.value(), displayPath(input), invocation.password);
    if (!opened) {
        outcome.reason = QStringLiteral("PDF konnte nicht geladen werden: ") + opened.error().description();
        return outcome;
    }
    const PdfDocument& document = *opened.value();
    // Page lists were checked only for their form while parsing; here they meet this file's pages.
    Result<StampPageMap> placements = placeStamps(document, requests);
    if (!placements) {
        outcome.reason = placements.error().description() + QStringLiteral(" Nichts geschrieben.");
        return outcome;
    }
    outcome.stamps = std::move(placements).value();
    // Text stamps drawn for this file, with its number: taken only now, so
    // the files get theirs in the order of the inputs.
    std::optional<FinishedCopy> finished;
    // Skipped when `texts` reports no text stamps. Otherwise the drawn result replaces the
    // placements, and its number is reported.
    if (texts.any()) {
        Result<FinishedCopy> drawn = texts.finish(document, outcome.stamps, displayPath(input), invocation.dryRun);
        if (!drawn) {
            outcome.reason = drawn.error().description() + QStringLiteral(" Nichts geschrieben.");
            return outcome;
        }
        finished = std::move(drawn).value();
        outcome.stamps = finished->stampsByPage;
        outcome.number = finished->entry.number;
    }
    // A dry run stops only after placement and text drawing, so its report shows the pages,
    // rectangles and number each file would get.
    if (invocation.dryRun) {
        outcome.status = FileOutcome::Status::Planned;
        return outcome;
    }
    const auto saved = writeStampedCopy(
        document, outcome.stamps, output, invocation.noClobber, { .asAnnotations = invocation.asAnnotation });
    if (!saved) {
        outcome.reason
            = QStringLiteral("„%1“ nicht geschrieben: %2").arg(displayPath(output), saved.error().description());
        return outcome;
    }
    outcome.notice = saved.value().notice();
    outcome.status = FileOutcome::Status::Stamped;
    // The journal is written only after the copy is saved. A journal problem does not fail the
    // file; runStampCommand prints it as a warning.
    if (finished)
        outcome.journalProblem = texts.journal(*finished, QFile::decodeName(input), QFile::decodeName(output));
    return outcome;
}

} // namespace

// The %1 is the list of readable image formats, wrapped to start at column 21, the width of
// "Lesbare Bildformate: ".
QString stampCommandHelp()
{
    return QStringLiteral(
        "Aufruf: markwell stamp [OPTIONEN] EINGABE.pdf -o AUSGABE.pdf\n"
        "        markwell stamp [OPTIONEN] EINGABE.pdf... --output-dir ORDNER\n"
        "\n"
        "Stempelt PDF-Dateien ohne Fenster und schreibt gestempelte Kopien; die\n"
        "Eingaben werden nie geschrieben. Braucht keine grafische Anzeige. Jede Kopie\n"
        "entsteht ganz oder gar nicht; ein Aufruf, der eine seiner Eingaben\n"
        "überschreiben würde, wird abgelehnt, bevor etwas geschrieben ist.\n"
        "\n"
        "Stempel:\n"
        "  --stamp NAME|BILD       ein Bibliothekseintrag nach seinem Namen (z. B.\n"
        "                          \"Eingegangen am\", immer auf heute datiert) oder\n"
        "                          eine Bilddatei: ein Wert mit / oder mit der Endung\n"
        "                          eines lesbaren Bildformats (siehe unten).\n"
        "                          Ohne --stamp: der aktive Stempel der Bibliothek.\n"
        "                          Auch ein Textstempel der Bibliothek (\"Eingang\").\n"
        "                          Mehrfach möglich; die Optionen danach gelten für\n"
        "                          diesen Stempel, die davor für alle.\n"
        "  --text \"A|B|C\"         einmaliger Textstempel, | trennt die Zeilen; Felder\n"
        "                          wie {Datum} {Uhrzeit} {Kürzel} {Nr} {Datei} {Seite}\n"
        "                          {Seiten} werden ausgefüllt; {Nr} nimmt je Kopie die\n"
        "                          nächste laufende Nummer (Eingangsbuch.csv)\n"
        "  --field NAME=WERT       füllt ein eigenes Feld eines Textstempels, z. B.\n"
        "                          --field Konto=4711 (mehrfach möglich)\n"
        "  --pages LISTE           Seiten, z. B. 1-3,7,10- (Vorgabe: alle Seiten)\n"
        "  --position POS          top-left, top-right, bottom-left, bottom-right oder\n"
        "                          center, auf der sichtbaren Seite (Vorgabe: top-right)\n"
        "  --margin PUNKT          Abstand zum Rand in Punkt (Vorgabe: 24)\n"
        "  --width PUNKT           Breite in Punkt, mindestens 1; breiter als die Seite\n"
        "                          erlaubt wird auf das Passende verkleinert (Vorgabe:\n"
        "                          wie beim Einfügen im Fenster, 28 % der Seitenbreite,\n"
        "                          höchstens 190)\n"
        "  --opacity PROZENT       Deckkraft, 10 bis 100 (Vorgabe: 100)\n"
        "  --blend MODUS           normal oder multiply: multipliziert färbt wie Tinte,\n"
        "                          schwarze Schrift darunter bleibt schwarz\n"
        "                          (Vorgabe: normal)\n"
        "  --rotate GRAD           im Uhrzeigersinn um die Stempelmitte gedreht; der\n"
        "                          gedrehte Stempel hält Position und Rand ein\n"
        "                          (Vorgabe: 0)\n"
        "                          Ohne diese drei gilt das Aussehen, das im Fenster\n"
        "                          für den Bibliothekseintrag gemerkt wurde.\n"
        "\n"
        "Dateien:\n"
        "  -o, --output DATEI      Ausgabedatei (bei einer Eingabe)\n"
        "  --output-dir ORDNER     Ausgabeordner; jede Kopie behält ihren Dateinamen\n"
        "  --password-file DATEI   Kennwort geschützter Eingaben aus der ersten Zeile\n"
        "                          der Datei; - liest es von der Standardeingabe\n"
        "                          (fehlende Ordner werden angelegt, auch bei -o)\n"
        "  --files-from LISTE      Eingaben aus einer Datei, eine je Zeile; - liest\n"
        "                          die Standardeingabe\n"
        "  -0, --null              die Namen der Liste enden mit NUL statt Zeilenende\n"
        "  --no-clobber            eine vorhandene Ausgabe nicht ersetzen (die Datei\n"
        "                          gilt dann als gescheitert)\n"
        "  --as-annotation         Stempel als gesperrte Anmerkungen speichern statt\n"
        "                          in die Seite (signierte Eingaben immer so)\n"
        "  -n, --dry-run           nur zeigen, was jede Datei bekäme (Seiten, Rechteck\n"
        "                          in Punkt, Nummer); nichts schreiben, keine Nummer\n"
        "                          vergeben\n"
        "\n"
        "Ausgabe:\n"
        "  --json                  je Datei ein JSON-Objekt auf der Standardausgabe\n"
        "                          (input, output, status, stamps, pages, reason,\n"
        "                          bei --dry-run placements), sonst nichts\n"
        "  -q, --quiet             nur Fehler, auf der Standardfehlerausgabe\n"
        "  -h, --help              diese Hilfe\n"
        "\n"
        "Beispiele:\n"
        "  markwell stamp --stamp \"Eingegangen am\" --pages 1 scans/*.pdf --output-dir eingang/\n"
        "  markwell stamp --text \"EINGEGANGEN|{Datum} {Uhrzeit}|Nr. {Nr}\" --pages 1 \\\n"
        "      scans/*.pdf --output-dir eingang/\n"
        "  find scans -name '*.pdf' -print0 | markwell stamp -0 --files-from - --output-dir eingang/\n"
        "\n"
        "Lesbare Bildformate: %1\n"
        "\n"
        "Rückgabewert: 0 alles geschrieben, 1 mindestens eine Datei gescheitert (die\n"
        "anderen sind geschrieben), 2 falscher Aufruf (nichts geschrieben).\n")
        .arg(wrapped(readableImageSuffixes().join(QStringLiteral(", ")), 21));
}

// Parsing, reading the lists, the input and output checks, planning targets, resolving every stamp
// and making the output folder all happen before any file is written. Any failure there returns
// the usage code. After that, each input is stamped in turn, and one failed file does not stop the
// others.
int runStampCommand(const QList<QByteArray>& arguments, const StampCommandContext& context)
{
    // Prints the reason and a pointer to --help on the error stream, flushes it, and returns the
    // usage exit code.
    const auto usage = [&](const Error& error) {
        std::fputs(QStringLiteral("markwell stamp: %1\nHilfe: markwell stamp --help\n")
                       .arg(error.description())
                       .toLocal8Bit()
                       .constData(),
            context.err);
        std::fflush(context.err);
        return int(stampCommandUsage);
    };
    Result<Invocation> parsed = parseArguments(arguments);
    if (!parsed)
        return usage(parsed.error());
    Invocation invocation = std::move(parsed).value();
    if (invocation.help) {
        std::fputs(stampCommandHelp().toLocal8Bit().constData(), context.out);
        std::fflush(context.out);
        return stampCommandSucceeded;
    }
    // Refused because the first read would drain standard input, leaving nothing for the second.
    if (invocation.passwordFile && *invocation.passwordFile == "-" && invocation.filesFrom
        && *invocation.filesFrom == "-")
        return usage(
            usageError(QStringLiteral("--password-file - und --files-from - lesen beide die Standardeingabe.")));
    // Names from the list are appended after any inputs given on the command line.
    if (invocation.filesFrom) {
        const Result<QByteArray> list = readFileList(*invocation.filesFrom, context.in, QStringLiteral("--files-from"));
        if (!list)
            return usage(list.error());
        invocation.inputs += splitFileList(list.value(), invocation.nulSeparated);
    }
    if (invocation.passwordFile) {
        const Result<QByteArray> text
            = readFileList(*invocation.passwordFile, context.in, QStringLiteral("--password-file"));
        if (!text)
            return usage(text.error());
        // Only the first line is used, decoded as UTF-8, with every carriage return removed:
        // "geheim\r\nrest" gives "geheim".
        invocation.password = QString::fromUtf8(text.value().split('\n').first()).remove(QLatin1Char('\r'));
    }
    if (Result<void> fits = checkInputsAndOutputs(invocation); !fits)
        return usage(fits.error());
    // The targets are indexed in step with `inputs` in the loop below.
    const Result<QList<QByteArray>> targets = planTargets(invocation);
    if (!targets)
        return usage(targets.error());

    StampReport report(invocation.format, context.out, context.err);
    // A clock given in the context replaces the system's UTC time. `now` is taken once, so all
    // stamps in the call share one moment.
    const auto clock = context.clock ? context.clock : [] { return QDateTime::currentDateTimeUtc(); };
    const QDateTime now = clock();
    // The library is not built here; only a stamp that needs it triggers that.
    LazyLibrary library(clock, report);
    // The counter and the journal live in the library folder, whose place is
    // known without reading the library.
    CommandTextStamps texts(LibraryFolder().libraryRoot(), now.toLocalTime(), invocation.fields,
        openLibraryPreferences().value(preferenceKeys::initials).toString());
    QList<StampRequest> requests;
    // Every stamp is resolved before any file is opened, so an unknown name or an unreadable image
    // stops the call with nothing written.
    for (const StampOptions& options : invocation.stamps) {
        Result<StampRequest> resolved = resolveStamp(options, invocation.defaults, library, now, texts);
        if (!resolved)
            return usage(resolved.error());
        requests.append(std::move(resolved).value());
    }

    // A dry run creates no folders. Otherwise the folder is created for --output-dir, or for the
    // folder holding the -o file.
    if (!invocation.dryRun) {
        const QByteArray folder
            = invocation.outputDirectory ? *invocation.outputDirectory : folderOf(*invocation.output);
        if (Result<void> made = makeFolders(folder); !made)
            return usage(made.error());
    }

    qsizetype failed = 0;
    const qsizetype total = invocation.inputs.size();
    // Files are handled in input order. Progress is shown before each file and its outcome after,
    // and only Failed outcomes are counted.
    for (qsizetype n = 0; n < total; ++n) {
        report.progress(n + 1, total, invocation.inputs[n]);
        const FileOutcome outcome = stampFile(invocation.inputs[n], targets.value()[n], requests, invocation, texts);
        failed += outcome.status == FileOutcome::Status::Failed ? 1 : 0;
        report.file(outcome);
        if (!outcome.journalProblem.isEmpty())
            report.warning(QStringLiteral("%1: %2").arg(displayPath(outcome.input), outcome.journalProblem));
    }
    report.finish(total, failed);
    // Exits 1 if at least one file failed, otherwise 0.
    return failed ? stampCommandFileFailed : stampCommandSucceeded;
}

} // namespace markwell
