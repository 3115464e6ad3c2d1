// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StampArguments.h"

#include "app/StampCommandText.h"
#include "document/PageList.h"

#include <cmath>

namespace markwell {

namespace {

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

} // namespace

Result<Invocation> parseArguments(const QStringList& arguments)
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
        if (argument == QLatin1String("--dry-run")) {
            invocation.dryRun = true;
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
            QStringLiteral("--output"), QStringLiteral("--output-dir"), QStringLiteral("--text"),
            QStringLiteral("--field") };
        if (!withValue.contains(argument))
            return usageError(QStringLiteral("Unbekannte Option: %1").arg(argument));
        QString value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return usageError(QStringLiteral("%1 braucht einen Wert.").arg(argument));
        }

        const auto setOnce = [&](auto& field, auto parsed) -> std::optional<Error> {
            if (field)
                return usageError(current == &invocation.defaults
                        ? QStringLiteral("%1 ist doppelt angegeben.").arg(argument)
                        : QStringLiteral("%1 ist für diesen Stempel doppelt angegeben.").arg(argument));
            field = parsed;
            return std::nullopt;
        };
        std::optional<Error> error;
        if (argument == QLatin1String("--stamp")) {
            invocation.stamps.append(StampOptions { value, {}, {}, {}, {}, {} });
            current = &invocation.stamps.last();
        } else if (argument == QLatin1String("--text")) {
            if (value.trimmed().isEmpty())
                return usageError(QStringLiteral("--text braucht einen Text."));
            invocation.stamps.append(StampOptions { {}, value, {}, {}, {}, {} });
            current = &invocation.stamps.last();
        } else if (argument == QLatin1String("--field")) {
            const auto field = parseFieldArgument(value);
            if (!field)
                return usageError(QStringLiteral("--field: „%1“ hat nicht die Form NAME=WERT.").arg(value));
            if (invocation.fields.contains(field->first))
                return usageError(QStringLiteral("--field %1 ist doppelt angegeben.").arg(field->first));
            invocation.fields.insert(field->first, field->second);
        } else if (argument == QLatin1String("--pages")) {
            // The syntax is checked now; whether the pages exist, per file.
            if (const Result<void> syntax = checkPageListSyntax(value); !syntax)
                return usageError(QStringLiteral("--pages: ") + syntax.error().description());
            error = setOnce(current->pages, value);
        } else if (argument == QLatin1String("--position")) {
            const auto position = parsePosition(value);
            if (!position)
                return usageError(QStringLiteral("--position: „%1“ ist keine Position "
                                                 "(top-left, top-right, bottom-left, bottom-right, center).")
                                      .arg(value));
            error = setOnce(current->position, *position);
        } else if (argument == QLatin1String("--margin")) {
            const auto margin = parsePoints(value);
            if (!margin || *margin < 0)
                return usageError(QStringLiteral("--margin: „%1“ ist kein Abstand in Punkt (0 oder mehr).").arg(value));
            error = setOnce(current->margin, *margin);
        } else if (argument == QLatin1String("--width")) {
            const auto width = parsePoints(value);
            if (!width || *width <= 0)
                return usageError(QStringLiteral("--width: „%1“ ist keine Breite in Punkt (mehr als 0).").arg(value));
            error = setOnce(current->width, *width);
        } else if (argument == QLatin1String("--output-dir")) {
            if (invocation.outputDirectory)
                return usageError(QStringLiteral("--output-dir ist doppelt angegeben."));
            invocation.outputDirectory = value;
        } else {
            if (invocation.output)
                return usageError(QStringLiteral("-o ist doppelt angegeben."));
            invocation.output = value;
        }
        if (error)
            return *error;
    }
    if (invocation.help)
        return invocation;
    if (invocation.inputs.isEmpty())
        return usageError(QStringLiteral("Keine Eingabedatei angegeben."));
    if (invocation.output && invocation.outputDirectory)
        return usageError(QStringLiteral("-o und --output-dir schließen einander aus."));
    if (!invocation.output && !invocation.outputDirectory)
        return usageError(QStringLiteral("Ausgabe fehlt: -o AUSGABE.pdf oder --output-dir ORDNER."));
    if (invocation.output && invocation.inputs.size() > 1)
        return usageError(QStringLiteral("Mehrere Eingaben brauchen --output-dir statt -o."));
    if (invocation.stamps.isEmpty())
        invocation.stamps.append(StampOptions {}); // the library's active stamp
    return invocation;
}

} // namespace markwell
