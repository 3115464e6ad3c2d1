// SPDX-License-Identifier: GPL-3.0-or-later
// Resolves the stamp command's stamps once and stamps each input through
// the same exporter as the window.
#include "app/StampCommand.h"

#include "app/StampArguments.h"

#include "document/PDFExporter.h"
#include "document/StampRequest.h"
#include "library/StampLibrary.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"

#include <QDir>
#include <QFile>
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

Result<StampRequest> resolveStamp(
    const StampOptions& options, const StampOptions& defaults, const std::function<StampLibrary&()>& library)
{
    QImage image;
    std::optional<QUuid> presetID;
    const std::optional<QString> stamp = options.stamp;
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
        const auto decoded = store.image(*preset);
        if (!decoded || decoded->isNull())
            return usageError(QStringLiteral("Das Bild des Stempels „%1“ fehlt.").arg(preset->displayName()));
        image = *decoded;
        presetID = preset->id();
    }

    auto request = StampRequest::fromImage(image, presetID);
    if (!request)
        return usageError(request.error().description());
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
                          "  --password-file DATEI   Kennwort geschützter Eingaben aus der ersten Zeile\n"
                          "                          der Datei; - liest es von der Standardeingabe\n"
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
    QList<StampRequest> requests;
    for (const StampOptions& options : invocation.stamps) {
        Result<StampRequest> resolved = resolveStamp(options, invocation.defaults, openLibrary);
        if (!resolved) {
            print(err, QStringLiteral("markwell stamp: %1\n").arg(resolved.error().description()));
            return stampCommandUsage;
        }
        requests.append(std::move(resolved).value());
    }

    // Read once, never from the argument list (other users can see that).
    QString password;
    if (invocation.passwordFile) {
        QFile file(*invocation.passwordFile);
        const bool opened = *invocation.passwordFile == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                                           : file.open(QIODevice::ReadOnly);
        if (!opened) {
            print(err,
                QStringLiteral("markwell stamp: Kennwortdatei „%1“ lässt sich nicht lesen: %2\n")
                    .arg(*invocation.passwordFile, file.errorString()));
            return stampCommandUsage;
        }
        password = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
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
        const auto opened = PdfDocument::open(input, password);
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
        const auto saved = PDFExporter::save(*document, placements.value(), output);
        if (!saved) {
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
        if (const QString notice = saved.value().notice(); !notice.isEmpty())
            print(out, QStringLiteral("%1: %2\n").arg(input, notice));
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
