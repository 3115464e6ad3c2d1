// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StampArguments.h"

#include "app/StampCommandText.h"
#include "document/PageList.h"

#include <cmath>
#include <functional>

namespace markwell {

namespace {

// Matches the whole value exactly and case-sensitively against the five hyphenated names, with no
// trimming. So "Center" or " center" gives nullopt, and the --position rule turns that into a
// usage error.
std::optional<StampPosition> parsePosition(const QString& text)
{
    // Built once, on the first call; the names are distinct, so the order of the pairs does not
    // change the result.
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
    // The comma is swapped before trimming and parsing, so "12,5" and " 12.5 " both give 12.5.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The state shared by one parse: the option being handled and its value in two forms. `current`
// points at `invocation.defaults` until the first --stamp or --text, then at the last appended
// entry. Each rule that appends resets `current` afterwards, because appending to the list may
// move its elements.
struct ParseState {
    Invocation& invocation;
    StampOptions* current; // the last --stamp's options, or the defaults
    QString option; // as typed, for messages
    QString value;
    QByteArray bytes; // the value as given, for paths

    // The message depends on the scope of the repeat. In "--margin 5 --stamp A --margin 6" each
    // value is set once, so it is accepted. In "--stamp A --margin 5 --margin 6" the repeat is
    // reported as given twice for this stamp.
    std::optional<Error> twice() const
    {
        return usageError(current == &invocation.defaults
                ? QStringLiteral("%1 ist doppelt angegeben.").arg(option)
                : QStringLiteral("%1 ist für diesen Stempel doppelt angegeben.").arg(option));
    }

    // A field that already holds a value fails the whole parse; the first value is never replaced.
    template <class T> std::optional<Error> setOnce(std::optional<T>& field, T parsed) const
    {
        if (field)
            return twice();
        field = std::move(parsed);
        return std::nullopt;
    }

    // Flags live on the invocation rather than on a stamp, so the message has no per-stamp form.
    std::optional<Error> setFlag(bool& flag) const
    {
        if (flag)
            return usageError(QStringLiteral("%1 ist doppelt angegeben.").arg(option));
        flag = true;
        return std::nullopt;
    }

    // Stores the raw bytes rather than the decoded text, so a path that is not valid UTF-8 still
    // names its file. An empty value, as in "--output-dir=", is refused.
    std::optional<Error> setPath(std::optional<QByteArray>& field) const
    {
        if (field)
            return usageError(QStringLiteral("%1 ist doppelt angegeben.").arg(option));
        if (bytes.isEmpty())
            return usageError(QStringLiteral("%1 braucht einen Pfad.").arg(option));
        field = bytes;
        return std::nullopt;
    }
};

// One option: its spellings, whether a value follows, and what it sets.
struct OptionRule {
    // Every spelling of the option; findRule compares them exactly.
    QList<QLatin1StringView> names;
    // When true, the parser takes the value from "--name=value" or from the next argument, before
    // `apply` runs.
    bool takesValue;
    // Called with `option`, `value` and `bytes` already filled in; an error it returns ends
    // parseArguments.
    std::function<std::optional<Error>(ParseState&)> apply;
};

// A function-local static, built on first use. findRule returns pointers into it, and these stay
// valid for the rest of the run.
const QList<OptionRule>& optionRules()
{
    using L = QLatin1StringView;
    static const QList<OptionRule> rules {
        { { L("--stamp") }, true,
            [](ParseState& s) -> std::optional<Error> {
                // Checks the bytes rather than the decoded value, and stores them raw because the
                // value may be a path. Every option that follows, up to the next --stamp or
                // --text, then applies to this new entry.
                if (s.bytes.isEmpty())
                    return usageError(QStringLiteral("--stamp braucht einen Namen oder eine Bilddatei."));
                s.invocation.stamps.append(StampOptions {});
                s.invocation.stamps.last().stamp = s.bytes;
                s.current = &s.invocation.stamps.last();
                return std::nullopt;
            } },
        { { L("--text") }, true,
            [](ParseState& s) -> std::optional<Error> {
                // A value of only spaces is refused. The new entry carries `text` instead of
                // `stamp`, so resolveStamp builds a one-off text stamp from it.
                if (s.value.trimmed().isEmpty())
                    return usageError(QStringLiteral("--text braucht einen Text."));
                s.invocation.stamps.append(StampOptions {});
                s.invocation.stamps.last().text = s.value;
                s.current = &s.invocation.stamps.last();
                return std::nullopt;
            } },
        { { L("--field") }, true,
            [](ParseState& s) -> std::optional<Error> {
                // Fields are not per stamp: they go into `invocation.fields`, wherever they
                // appear. A second --field with the same name fails, even after a --stamp.
                const auto field = parseFieldArgument(s.value);
                if (!field)
                    return usageError(QStringLiteral("--field: „%1“ hat nicht die Form NAME=WERT.").arg(s.value));
                if (s.invocation.fields.contains(field->first))
                    return usageError(QStringLiteral("--field %1 ist doppelt angegeben.").arg(field->first));
                s.invocation.fields.insert(field->first, field->second);
                return std::nullopt;
            } },
        { { L("--pages") }, true,
            [](ParseState& s) -> std::optional<Error> {
                // The syntax is checked now; whether the pages exist, per file.
                if (const Result<void> syntax = checkPageListSyntax(s.value); !syntax)
                    return usageError(QStringLiteral("--pages: ") + syntax.error().description());
                // Only the text is kept; the page list is resolved again for each file, once its
                // page count is known.
                return s.setOnce(s.current->pages, s.value);
            } },
        { { L("--position") }, true,
            [](ParseState& s) -> std::optional<Error> {
                const auto position = parsePosition(s.value);
                if (!position)
                    return usageError(QStringLiteral("--position: „%1“ ist keine Position "
                                                     "(top-left, top-right, bottom-left, bottom-right, center).")
                                          .arg(s.value));
                return s.setOnce(s.current->position, *position);
            } },
        { { L("--margin") }, true,
            [](ParseState& s) -> std::optional<Error> {
                const auto margin = parsePoints(s.value);
                if (!margin || *margin < 0)
                    return usageError(
                        QStringLiteral("--margin: „%1“ ist kein Abstand in Punkt (0 oder mehr).").arg(s.value));
                // The range is 0 up to, but not including, largestPageSide: 0 and 14399.5 pass,
                // 14400 fails.
                if (*margin >= largestPageSide)
                    return usageError(QStringLiteral("--margin: %1 Punkt liegen außerhalb jeder Seite (eine PDF-Seite "
                                                     "misst höchstens %2 Punkt).")
                                          .arg(s.value)
                                          .arg(largestPageSide));
                return s.setOnce(s.current->margin, *margin);
            } },
        { { L("--width") }, true,
            [](ParseState& s) -> std::optional<Error> {
                const auto width = parsePoints(s.value);
                if (!width || *width <= 0)
                    return usageError(
                        QStringLiteral("--width: „%1“ ist keine Breite in Punkt (mehr als 0).").arg(s.value));
                // The range is minimumStampWidth to largestPageSide, both included: 0.5 fails, 1
                // and 14400 pass, 14400.1 fails.
                if (*width < minimumStampWidth)
                    return usageError(QStringLiteral("--width: %1 Punkt wären nicht zu sehen (mindestens %2).")
                                          .arg(s.value)
                                          .arg(minimumStampWidth));
                // Wider than the page is capped per page to what fits; only
                // a width no page can hold is refused here.
                if (*width > largestPageSide)
                    return usageError(QStringLiteral("--width: %1 Punkt sind breiter als jede Seite (eine PDF-Seite "
                                                     "misst höchstens %2 Punkt).")
                                          .arg(s.value)
                                          .arg(largestPageSide));
                return s.setOnce(s.current->width, *width);
            } },
        { { L("--opacity") }, true,
            [](ParseState& s) -> std::optional<Error> {
                // A trailing percent sign is dropped after trimming. "75 %" becomes "75 ",
                // parsePoints trims and parses it to 75, and the value is stored as the fraction
                // 0.75.
                QString text = s.value.trimmed();
                if (text.endsWith(QLatin1Char('%')))
                    text.chop(1);
                const auto percent = parsePoints(text);
                if (!percent || *percent < kMinimumStampOpacity * 100 || *percent > 100)
                    return usageError(
                        QStringLiteral("--opacity: „%1“ ist keine Deckkraft in Prozent (10 bis 100).").arg(s.value));
                return s.setOnce(s.current->opacity, *percent / 100);
            } },
        { { L("--blend") }, true,
            [](ParseState& s) -> std::optional<Error> {
                const auto blend = blendFromName(s.value);
                if (!blend)
                    return usageError(
                        QStringLiteral("--blend: „%1“ ist kein Mischmodus (normal, multiply).").arg(s.value));
                return s.setOnce(s.current->blend, *blend);
            } },
        { { L("--rotate") }, true,
            [](ParseState& s) -> std::optional<Error> {
                const auto degrees = parsePoints(s.value);
                if (!degrees)
                    return usageError(
                        QStringLiteral("--rotate: „%1“ ist kein Winkel in Grad (im Uhrzeigersinn).").arg(s.value));
                // Any finite angle is accepted; the value is stored after normalizedAngle.
                return s.setOnce(s.current->rotation, normalizedAngle(*degrees));
            } },
        { { L("-o"), L("--output") }, true, [](ParseState& s) { return s.setPath(s.invocation.output); } },
        { { L("--output-dir") }, true, [](ParseState& s) { return s.setPath(s.invocation.outputDirectory); } },
        { { L("--files-from") }, true, [](ParseState& s) { return s.setPath(s.invocation.filesFrom); } },
        { { L("--password-file") }, true, [](ParseState& s) { return s.setPath(s.invocation.passwordFile); } },
        { { L("-0"), L("--null") }, false, [](ParseState& s) { return s.setFlag(s.invocation.nulSeparated); } },
        { { L("--json") }, false,
            [](ParseState& s) -> std::optional<Error> {
                // `format` starts as Lines, so any earlier --json or --quiet trips this check.
                // That includes a repeated --json, which gets the same message.
                if (s.invocation.format != ReportFormat::Lines)
                    return usageError(QStringLiteral("--json und --quiet schließen einander aus."));
                s.invocation.format = ReportFormat::Json;
                return std::nullopt;
            } },
        { { L("-q"), L("--quiet") }, false,
            [](ParseState& s) -> std::optional<Error> {
                // Mirrors the --json rule: whichever of the two comes second is refused.
                if (s.invocation.format != ReportFormat::Lines)
                    return usageError(QStringLiteral("--json und --quiet schließen einander aus."));
                s.invocation.format = ReportFormat::Quiet;
                return std::nullopt;
            } },
        { { L("-n"), L("--dry-run") }, false, [](ParseState& s) { return s.setFlag(s.invocation.dryRun); } },
        { { L("--no-clobber") }, false, [](ParseState& s) { return s.setFlag(s.invocation.noClobber); } },
        { { L("--as-annotation") }, false, [](ParseState& s) { return s.setFlag(s.invocation.asAnnotation); } },
        { { L("-h"), L("--help") }, false,
            [](ParseState& s) -> std::optional<Error> {
                // Unlike the other flags, --help may be repeated without error.
                s.invocation.help = true;
                return std::nullopt;
            } },
    };
    return rules;
}

// A linear search over every spelling of every rule. Matching is exact, so abbreviated options are
// unknown.
const OptionRule* findRule(const QString& name)
{
    for (const OptionRule& rule : optionRules())
        for (QLatin1StringView spelling : rule.names)
            if (name == spelling)
                return &rule;
    return nullptr;
}

} // namespace

// One pass over the arguments. Plain words, a lone "-" and everything after "--" become inputs.
// Long options take their value as "--name=value" or from the next argument; short options only
// from the next argument. The first error stops the parse.
Result<Invocation> parseArguments(const QList<QByteArray>& arguments)
{
    Invocation invocation;
    ParseState state { invocation, &invocation.defaults, {}, {}, {} };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        // A lone "-" is collected here as an input, and checkInputsAndOutputs refuses it later
        // with a hint to use --files-from.
        if (optionsEnded || argument == "-" || !argument.startsWith('-')) {
            invocation.inputs.append(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        QByteArray name = argument;
        std::optional<QByteArray> inlineValue;
        // Only arguments starting with "--" are split at '='. "--margin=12" gives the name
        // "--margin" and the value "12". "-o=x" is looked up whole and fails as an unknown option.
        if (const qsizetype equals = argument.indexOf('='); argument.startsWith("--") && equals > 0) {
            inlineValue = argument.mid(equals + 1);
            name.truncate(equals);
        }
        // Decoded only to look up the rule and to quote it in messages.
        state.option = QString::fromLocal8Bit(name);
        const OptionRule* rule = findRule(state.option);
        if (!rule)
            return usageError(QStringLiteral("Unbekannte Option: %1").arg(state.option));
        if (!rule->takesValue && inlineValue)
            return usageError(QStringLiteral("%1 nimmt keinen Wert.").arg(state.option));
        // Cleared each time, so a flag's rule never sees the previous option's value.
        state.bytes.clear();
        // An inline value wins. Otherwise the next argument is taken even if it starts with '-',
        // so "--text -5" stamps "-5". An option that needs a value but is the last argument is
        // refused.
        if (inlineValue)
            state.bytes = *inlineValue;
        else if (rule->takesValue && i + 1 < arguments.size())
            state.bytes = arguments[++i];
        else if (rule->takesValue)
            return usageError(QStringLiteral("%1 braucht einen Wert.").arg(state.option));
        // The decoded form serves text-like options; `bytes` keeps the exact form for paths and
        // --stamp.
        state.value = QString::fromLocal8Bit(state.bytes);
        if (std::optional<Error> error = rule->apply(state))
            return *error;
    }
    // Without --stamp or --text, one empty entry stands for the library's active stamp, so options
    // given before it still reach it through the defaults.
    if (!invocation.help && invocation.stamps.isEmpty())
        invocation.stamps.append(StampOptions {}); // the library's active stamp
    return invocation;
}

// The checks run in order, and the first one that fails is the message the user sees.
Result<void> checkInputsAndOutputs(const Invocation& invocation)
{
    if (invocation.nulSeparated && !invocation.filesFrom)
        return usageError(QStringLiteral("-0 gilt für die Liste von --files-from; sie fehlt."));
    if (invocation.inputs.isEmpty())
        return usageError(invocation.filesFrom ? QStringLiteral("Die Dateiliste nennt keine Eingabedatei.")
                                               : QStringLiteral("Keine Eingabedatei angegeben."));
    if (invocation.output && invocation.outputDirectory)
        return usageError(QStringLiteral("-o und --output-dir schließen einander aus."));
    if (!invocation.output && !invocation.outputDirectory)
        return usageError(QStringLiteral("Ausgabe fehlt: -o AUSGABE.pdf oder --output-dir ORDNER."));
    // -o names a single file, so it fits exactly one input.
    if (invocation.output && invocation.inputs.size() > 1)
        return usageError(QStringLiteral("Mehrere Eingaben brauchen --output-dir statt -o."));
    for (const QByteArray& input : invocation.inputs)
        if (input == "-")
            return usageError(QStringLiteral("Eingaben sind Dateien; für eine Liste von Namen auf der "
                                             "Standardeingabe: --files-from -"));
    return {};
}

// Splits on NUL or on newline. "a\r\nb\n\n" gives ["a", "b"]: the carriage return is chopped, and
// the empty pieces from the blank line and the trailing separator are skipped. With NUL separation
// a '\r' stays part of the name.
QList<QByteArray> splitFileList(const QByteArray& list, bool nulSeparated)
{
    QList<QByteArray> names;
    for (QByteArray name : list.split(nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated && name.endsWith('\r'))
            name.chop(1);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

} // namespace markwell
