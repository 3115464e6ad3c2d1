// SPDX-License-Identifier: GPL-3.0-or-later
// Parses the stamp command's arguments, resolves the stamps once and stamps
// each input through the same exporter as the window.
#include "app/StampCommand.h"

#include "document/PDFExporter.h"
#include "document/PageList.h"
#include "document/StampRequest.h"
#include "library/StampLibrary.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace markwell {

namespace {

// One --stamp with the options that follow it; unset fields fall back to
// the options given before the first --stamp, then to the defaults.
struct StampOptions {
    std::optional<QString> stamp;
    std::optional<QString> pages;
    std::optional<StampPosition> position;
    std::optional<double> margin;
    std::optional<double> width;
};

struct Invocation {
    StampOptions defaults;
    QList<StampOptions> stamps;
    QStringList inputs;
    std::optional<QString> output;
    std::optional<QString> outputDirectory;
    bool help = false;
};

struct UsageError {
    QString text;
};

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

std::optional<StampPosition> parsePosition(const QString& text)
{
    static const QList<std::pair<QString, StampPosition>> names {
        { QStringLiteral("top-left"), StampPosition::TopLeft },
        { QStringLiteral("top-right"), StampPosition::TopRight },
        { QStringLiteral("bottom-left"), StampPosition::BottomLeft },
        { QStringLiteral("bottom-right"), StampPosition::BottomRight },
        { QStringLiteral("center"), StampPosition::Center },
    };
    for (const auto& [name, position] : names)
        if (text == name)
            return position;
    return std::nullopt;
}

// Points as a plain decimal number; a decimal comma is taken as well.
std::optional<double> parsePoints(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::variant<Invocation, UsageError> parseArguments(const QStringList& arguments)
{
    Invocation invocation;
    StampOptions* current = &invocation.defaults;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            invocation.inputs.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            invocation.help = true;
            continue;
        }
        std::optional<QString> inlineValue;
        if (const qsizetype equals = argument.indexOf(QLatin1Char('='));
            argument.startsWith(QLatin1String("--")) && equals > 0) {
            inlineValue = argument.mid(equals + 1);
            argument.truncate(equals);
        }
        static const QStringList withValue { QStringLiteral("--stamp"), QStringLiteral("--pages"),
            QStringLiteral("--position"), QStringLiteral("--margin"), QStringLiteral("--width"), QStringLiteral("-o"),
            QStringLiteral("--output"), QStringLiteral("--output-dir") };
        if (!withValue.contains(argument))
            return UsageError { QStringLiteral("Unbekannte Option: %1").arg(argument) };
        QString value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return UsageError { QStringLiteral("%1 braucht einen Wert.").arg(argument) };
        }

        const auto setOnce = [&](auto& field, auto parsed) -> std::optional<UsageError> {
            if (field)
                return UsageError { current == &invocation.defaults
                        ? QStringLiteral("%1 ist doppelt angegeben.").arg(argument)
                        : QStringLiteral("%1 ist für diesen Stempel doppelt angegeben.").arg(argument) };
            field = parsed;
            return std::nullopt;
        };
        std::optional<UsageError> error;
        if (argument == QLatin1String("--stamp")) {
            invocation.stamps.append(StampOptions { value, {}, {}, {}, {} });
            current = &invocation.stamps.last();
        } else if (argument == QLatin1String("--pages")) {
            // The syntax is checked now; whether the pages exist, per file.
            if (const Result<void> syntax = checkPageListSyntax(value); !syntax)
                return UsageError { QStringLiteral("--pages: ") + syntax.error().description() };
            error = setOnce(current->pages, value);
        } else if (argument == QLatin1String("--position")) {
            const auto position = parsePosition(value);
            if (!position)
                return UsageError { QStringLiteral("--position: „%1“ ist keine Position "
                                                   "(top-left, top-right, bottom-left, bottom-right, center).")
                                        .arg(value) };
            error = setOnce(current->position, *position);
        } else if (argument == QLatin1String("--margin")) {
            const auto margin = parsePoints(value);
            if (!margin || *margin < 0)
                return UsageError {
                    QStringLiteral("--margin: „%1“ ist kein Abstand in Punkt (0 oder mehr).").arg(value)
                };
            error = setOnce(current->margin, *margin);
        } else if (argument == QLatin1String("--width")) {
            const auto width = parsePoints(value);
            if (!width || *width <= 0)
                return UsageError {
                    QStringLiteral("--width: „%1“ ist keine Breite in Punkt (mehr als 0).").arg(value)
                };
            error = setOnce(current->width, *width);
        } else if (argument == QLatin1String("--output-dir")) {
            if (invocation.outputDirectory)
                return UsageError { QStringLiteral("--output-dir ist doppelt angegeben.") };
            invocation.outputDirectory = value;
        } else {
            if (invocation.output)
                return UsageError { QStringLiteral("-o ist doppelt angegeben.") };
            invocation.output = value;
        }
        if (error)
            return *error;
    }
    if (invocation.help)
        return invocation;
    if (invocation.inputs.isEmpty())
        return UsageError { QStringLiteral("Keine Eingabedatei angegeben.") };
    if (invocation.output && invocation.outputDirectory)
        return UsageError { QStringLiteral("-o und --output-dir schließen einander aus.") };
    if (!invocation.output && !invocation.outputDirectory)
        return UsageError { QStringLiteral("Ausgabe fehlt: -o AUSGABE.pdf oder --output-dir ORDNER.") };
    if (invocation.output && invocation.inputs.size() > 1)
        return UsageError { QStringLiteral("Mehrere Eingaben brauchen --output-dir statt -o.") };
    if (invocation.stamps.isEmpty())
        invocation.stamps.append(StampOptions {}); // the library's active stamp
    return invocation;
}

// A value naming a PNG file rather than a library entry: it ends in ".png"
// or holds a folder separator.
bool namesFile(const QString& value)
{
    return value.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) || value.contains(QLatin1Char('/'));
}

std::variant<StampRequest, UsageError> resolveStamp(
    const StampOptions& options, const StampOptions& defaults, const std::function<StampLibrary&()>& library)
{
    QImage image;
    std::optional<QUuid> presetID;
    const std::optional<QString> stamp = options.stamp;
    if (stamp && namesFile(*stamp)) {
        const auto decoded = readImageFile(*stamp);
        if (!decoded || decoded->isNull())
            return UsageError { QStringLiteral("--stamp: „%1“ ist keine lesbare Bilddatei.").arg(*stamp) };
        image = *decoded;
    } else {
        StampLibrary& store = library();
        std::optional<StampPreset> preset;
        if (!stamp) {
            preset = store.selectedPreset();
            if (!preset)
                return UsageError { QStringLiteral(
                    "Die Bibliothek hat keinen aktiven Stempel; bitte --stamp angeben.") };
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
                return UsageError {
                    QStringLiteral("--stamp: %1 Bibliothekseinträge heißen „%2“.").arg(matches.size()).arg(*stamp)
                };
            if (matches.isEmpty()) {
                QStringList names;
                for (const StampPreset& candidate : store.presets())
                    names << candidate.displayName();
                return UsageError { QStringLiteral("--stamp: Kein Stempel „%1“ in der Bibliothek. Vorhanden: %2.")
                                        .arg(*stamp, names.join(QStringLiteral(", "))) };
            }
            preset = matches.first();
        }
        const auto decoded = store.image(*preset);
        if (!decoded || decoded->isNull())
            return UsageError { QStringLiteral("Das Bild des Stempels „%1“ fehlt.").arg(preset->displayName()) };
        image = *decoded;
        presetID = preset->id();
    }

    auto request = StampRequest::fromImage(image, presetID);
    if (!request)
        return UsageError { request.error().description() };
    StampRequest result = std::move(request).value();
    result.pages = options.pages ? options.pages : defaults.pages;
    result.position = options.position.value_or(defaults.position.value_or(StampPosition::TopRight));
    result.margin = options.margin.value_or(defaults.margin.value_or(24.0));
    result.width = options.width ? options.width : defaults.width;
    return result;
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
                          "                          (z. B. \"Eingegangen am\", datiert auf heute) oder\n"
                          "                          eine PNG-Datei (Name endet auf .png oder enthält /).\n"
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
                          "\n"
                          "Rückgabewert: 0 alles geschrieben, 1 mindestens eine Datei gescheitert (die\n"
                          "anderen sind geschrieben), 2 falscher Aufruf (nichts geschrieben).\n");
}

int runStampCommand(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    const auto parsed = parseArguments(arguments);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        print(err, QStringLiteral("markwell stamp: %1\nHilfe: markwell stamp --help\n").arg(usage->text));
        return stampCommandUsage;
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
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
    QList<StampRequest> requests;
    for (const StampOptions& options : invocation.stamps) {
        auto resolved = resolveStamp(options, invocation.defaults, openLibrary);
        if (const auto* usage = std::get_if<UsageError>(&resolved)) {
            print(err, QStringLiteral("markwell stamp: %1\n").arg(usage->text));
            return stampCommandUsage;
        }
        requests.append(std::get<StampRequest>(std::move(resolved)));
    }

    if (invocation.outputDirectory && !QDir().mkpath(*invocation.outputDirectory)) {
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
        const auto placements = placeStamps(*document, requests);
        if (!placements) {
            fail(placements.error().description());
            continue;
        }
        if (const Result<void> saved = PDFExporter::save(*document, placements.value(), output); !saved) {
            fail(QStringLiteral("Fehler beim Speichern: ") + saved.error().description());
            continue;
        }
        written.insert(target);
        clearProgress();
        const qsizetype stamps = stampCount(placements.value());
        qsizetype pages = 0;
        for (const auto& [page, list] : placements.value())
            pages += list.isEmpty() ? 0 : 1;
        print(out,
            QStringLiteral("%1 → %2: %3 Stempel auf %4 %5\n")
                .arg(input, output)
                .arg(stamps)
                .arg(pages)
                .arg(pages == 1 ? QStringLiteral("Seite") : QStringLiteral("Seiten")));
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
