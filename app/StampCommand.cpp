// SPDX-License-Identifier: GPL-3.0-or-later
// Resolves the stamp command's stamps once and stamps each input through
// the same exporter as the window.
#include "app/StampCommand.h"

#include "app/StampArguments.h"

#include "app/StampCommandText.h"
#include "document/PDFExporter.h"
#include "document/StampRequest.h"
#include "library/LibraryFolder.h"
#include "library/LibraryPreferences.h"
#include "library/StampLibrary.h"
#include "library/TextStampStore.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

namespace markwell {

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// A value naming a PNG file rather than a library entry: it ends in ".png"
// or holds a folder separator.
bool namesFile(const QString& value)
{
    return value.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) || value.contains(QLatin1Char('/'));
}

// The request's place on the page from its options and the defaults.
StampRequest positioned(StampRequest request, const StampOptions& options, const StampOptions& defaults)
{
    request.pages = options.pages ? options.pages : defaults.pages;
    request.position = options.position.value_or(defaults.position.value_or(StampPosition::TopRight));
    request.margin = options.margin.value_or(defaults.margin.value_or(24.0));
    if (options.width || defaults.width)
        request.width = options.width ? options.width : defaults.width;
    return request;
}

Result<StampRequest> resolveStamp(const StampOptions& options, const StampOptions& defaults,
    const std::function<StampLibrary&()>& library, CommandTextStamps& texts)
{
    QImage image;
    std::optional<QUuid> presetID;
    const std::optional<QString> stamp = options.stamp;
    if (options.text) {
        Result<StampRequest> text = texts.fromText(*options.text);
        if (!text)
            return text.error();
        return positioned(std::move(text).value(), options, defaults);
    }
    if (stamp && namesFile(*stamp)) {
        const auto decoded = readImageFile(*stamp);
        if (!decoded || decoded->isNull())
            return usageError(QStringLiteral("--stamp: „%1“ ist keine lesbare Bilddatei.").arg(*stamp));
        image = *decoded;
    } else {
        StampLibrary& store = library();
        std::optional<StampPreset> preset;
        if (!stamp) {
            preset = store.selectedPreset();
            if (!preset)
                return usageError(QStringLiteral("Die Bibliothek hat keinen aktiven Stempel; bitte --stamp angeben."));
        } else {
            // The exact name first, then ignoring case, then a dated
            // built-in's name without its date ("Eingegangen am").
            const QList<std::function<bool(const QString&)>> rules {
                [&](const QString& name) { return name == *stamp; },
                [&](const QString& name) { return name.compare(*stamp, Qt::CaseInsensitive) == 0; },
                [&](const QString& name) {
                    return name.startsWith(*stamp + QStringLiteral(": "), Qt::CaseInsensitive);
                },
            };
            QList<StampPreset> matches;
            for (const auto& matchesName : rules) {
                for (const StampPreset& candidate : store.presets())
                    if (matchesName(candidate.displayName()))
                        matches.append(candidate);
                if (!matches.isEmpty())
                    break;
            }
            if (matches.size() > 1)
                return usageError(
                    QStringLiteral("--stamp: %1 Bibliothekseinträge heißen „%2“.").arg(matches.size()).arg(*stamp));
            if (matches.isEmpty()) {
                QStringList names;
                for (const StampPreset& candidate : store.presets())
                    names << candidate.displayName();
                return usageError(QStringLiteral("--stamp: Kein Stempel „%1“ in der Bibliothek. Vorhanden: %2.")
                                      .arg(*stamp, names.join(QStringLiteral(", "))));
            }
            preset = matches.first();
        }
        if (std::optional<Result<StampRequest>> text = texts.fromLibrary(store, *preset)) {
            if (!*text)
                return text->error();
            return positioned(std::move(*text).value(), options, defaults);
        }
        const auto decoded = store.image(*preset);
        if (!decoded || decoded->isNull())
            return usageError(QStringLiteral("Das Bild des Stempels „%1“ fehlt.").arg(preset->displayName()));
        image = *decoded;
        presetID = preset->id();
    }

    auto request = StampRequest::fromImage(image, presetID);
    if (!request)
        return usageError(request.error().description());
    return positioned(std::move(request).value(), options, defaults);
}

// True when both paths name one existing file (also through links).
bool sameExistingFile(const QString& a, const QString& b)
{
    struct stat first { };
    struct stat second { };
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

QString stampCommandHelp()
{
    return QStringLiteral("Aufruf: markwell stamp [OPTIONEN] EINGABE.pdf -o AUSGABE.pdf\n"
                          "        markwell stamp [OPTIONEN] EINGABE.pdf... --output-dir ORDNER\n"
                          "\n"
                          "Stempelt PDF-Dateien ohne Fenster und schreibt gestempelte Kopien; die\n"
                          "Eingaben werden nie geschrieben. Braucht keine grafische Anzeige.\n"
                          "\n"
                          "Optionen:\n"
                          "  --stamp NAME|DATEI.png  Stempel: ein Bibliothekseintrag nach seinem Namen\n"
                          "                          (z. B. \"Eingegangen am\", datiert auf heute; auch\n"
                          "                          ein Textstempel wie \"Eingang\") oder eine PNG-Datei\n"
                          "                          (Name endet auf .png oder enthält /).\n"
                          "  --text \"A|B|C\"         einmaliger Textstempel, | trennt die Zeilen; Felder\n"
                          "                          wie {Datum} {Uhrzeit} {Kürzel} {Nr} {Datei} {Seite}\n"
                          "                          {Seiten} werden ausgefüllt\n"
                          "  --field NAME=WERT       füllt ein eigenes Feld eines Textstempels, z. B.\n"
                          "                          --field Konto=4711 (mehrfach möglich)\n"
                          "  --dry-run               zeigt, was jede Datei bekäme (auch ihre Nummer);\n"
                          "                          schreibt nichts und vergibt keine Nummer\n"
                          "                          Ohne --stamp: der aktive Stempel der Bibliothek.\n"
                          "                          Mehrfach möglich; die Optionen danach gelten für\n"
                          "                          diesen Stempel, die davor für alle.\n"
                          "  --pages LISTE           Seiten, z. B. 1-3,7,10- (Vorgabe: alle Seiten)\n"
                          "  --position POS          top-left, top-right, bottom-left, bottom-right oder\n"
                          "                          center, auf der sichtbaren Seite (Vorgabe: top-right)\n"
                          "  --margin PUNKT          Abstand zum Rand in Punkt (Vorgabe: 24)\n"
                          "  --width PUNKT           Breite in Punkt (Vorgabe: wie beim Einfügen im\n"
                          "                          Fenster, 28 % der Seitenbreite, höchstens 190)\n"
                          "  -o, --output DATEI      Ausgabedatei (bei einer Eingabe)\n"
                          "  --output-dir ORDNER     Ausgabeordner; jede Kopie behält ihren Dateinamen\n"
                          "  -h, --help              diese Hilfe\n"
                          "\n"
                          "Beispiel:\n"
                          "  markwell stamp --stamp \"Eingegangen am\" --pages 1 scans/*.pdf --output-dir eingang/\n"
                          "  markwell stamp --text \"EINGEGANGEN|{Datum} {Uhrzeit}|Nr. {Nr}\" --pages 1 \\\n"
                          "      scans/*.pdf --output-dir eingang/\n"
                          "\n"
                          "Rückgabewert: 0 alles geschrieben, 1 mindestens eine Datei gescheitert (die\n"
                          "anderen sind geschrieben), 2 falscher Aufruf (nichts geschrieben).\n");
}

int runStampCommand(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    const Result<Invocation> parsed = parseArguments(arguments);
    if (!parsed) {
        print(err,
            QStringLiteral("markwell stamp: %1\nHilfe: markwell stamp --help\n").arg(parsed.error().description()));
        return stampCommandUsage;
    }
    const Invocation& invocation = parsed.value();
    if (invocation.help) {
        print(out, stampCommandHelp());
        return stampCommandSucceeded;
    }

    // The library is made only when a stamp is taken from it: a PNG file
    // alone needs no library folder.
    std::unique_ptr<StampLibrary> library;
    const auto openLibrary = [&library]() -> StampLibrary& {
        if (!library)
            library = std::make_unique<StampLibrary>();
        return *library;
    };
    // The counter and the journal live in the library folder; its place is
    // known without reading the library.
    CommandTextStamps texts(LibraryFolder().libraryRoot(), QDateTime::currentDateTime(), invocation.fields,
        openLibraryPreferences().value(preferenceKeys::initials).toString());
    QList<StampRequest> requests;
    for (const StampOptions& options : invocation.stamps) {
        Result<StampRequest> resolved = resolveStamp(options, invocation.defaults, openLibrary, texts);
        if (!resolved) {
            print(err, QStringLiteral("markwell stamp: %1\n").arg(resolved.error().description()));
            return stampCommandUsage;
        }
        requests.append(std::move(resolved).value());
    }

    if (invocation.outputDirectory && !invocation.dryRun && !QDir().mkpath(*invocation.outputDirectory)) {
        print(err,
            QStringLiteral("markwell stamp: Ausgabeordner „%1“ konnte nicht angelegt werden.\n")
                .arg(*invocation.outputDirectory));
        return stampCommandUsage;
    }

    const bool showProgress = invocation.inputs.size() > 1 && ::isatty(::fileno(err));
    const auto clearProgress = [&] {
        if (showProgress)
            print(err, QStringLiteral("\r\033[K"));
    };
    QSet<QString> written;
    int failed = 0;
    const qsizetype total = invocation.inputs.size();
    for (qsizetype n = 0; n < total; ++n) {
        const QString& input = invocation.inputs[n];
        if (showProgress)
            print(err, QStringLiteral("\r\033[K[%1/%2] %3").arg(n + 1).arg(total).arg(input));
        const QString output = invocation.output
            ? *invocation.output
            : QDir(*invocation.outputDirectory).filePath(QFileInfo(input).fileName());
        const auto fail = [&](const QString& reason) {
            clearProgress();
            print(err, QStringLiteral("%1: %2\n").arg(input, reason));
            ++failed;
        };

        if (sameExistingFile(input, output)) {
            fail(QStringLiteral("Ausgabe wäre die Eingabe selbst; nichts geschrieben."));
            continue;
        }
        const QString target = QFileInfo(output).absoluteFilePath();
        if (written.contains(target)) {
            fail(QStringLiteral("„%1“ wurde in diesem Aufruf schon geschrieben; nichts geschrieben.").arg(output));
            continue;
        }
        const auto opened = PdfDocument::open(input);
        if (!opened) {
            fail(QStringLiteral("PDF konnte nicht geladen werden: ") + opened.error().description());
            continue;
        }
        const std::shared_ptr<PdfDocument>& document = opened.value();
        const auto placed = placeStamps(*document, requests);
        if (!placed) {
            fail(placed.error().description());
            continue;
        }
        // Text stamps drawn for this file, with its number (taken only now,
        // in the order of the inputs).
        Result<FinishedCopy> finished = FinishedCopy { placed.value() };
        if (texts.any())
            finished = texts.finish(*document, placed.value(), input, invocation.dryRun);
        if (!finished) {
            fail(finished.error().description());
            continue;
        }
        const StampPageMap& placements = finished.value().stampsByPage;
        const QString number = finished.value().entry.number.isEmpty()
            ? QString()
            : QStringLiteral(", Nr. %1").arg(finished.value().entry.number);
        if (invocation.dryRun) {
            clearProgress();
            print(out,
                QStringLiteral("%1 → %2: %3 Stempel%4 (Probelauf, nichts geschrieben)\n")
                    .arg(input, output)
                    .arg(stampCount(placements))
                    .arg(number));
            continue;
        }
        if (const Result<void> saved = PDFExporter::save(*document, placements, output); !saved) {
            fail(QStringLiteral("Fehler beim Speichern: ") + saved.error().description());
            continue;
        }
        if (const QString journalProblem = texts.journal(finished.value(), input, output); !journalProblem.isEmpty())
            print(err, QStringLiteral("%1: %2\n").arg(input, journalProblem));
        written.insert(target);
        clearProgress();
        const qsizetype stamps = stampCount(placements);
        qsizetype pages = 0;
        for (const auto& [page, list] : placements)
            pages += list.isEmpty() ? 0 : 1;
        print(out,
            QStringLiteral("%1 → %2: %3 Stempel auf %4 %5%6\n")
                .arg(input, output)
                .arg(stamps)
                .arg(pages)
                .arg(pages == 1 ? QStringLiteral("Seite") : QStringLiteral("Seiten"), number));
    }
    clearProgress();
    if (failed && total > 1)
        print(err,
            QStringLiteral("%1 von %2 Dateien gestempelt, %3 gescheitert.\n")
                .arg(total - failed)
                .arg(total)
                .arg(failed));
    return failed ? stampCommandFileFailed : stampCommandSucceeded;
}

} // namespace markwell
