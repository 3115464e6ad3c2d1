// SPDX-License-Identifier: GPL-3.0-or-later
// The text stamp record, its file and the looks the program starts from.
#include "library/TextStamp.h"

#include "library/BuiltinStamps.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>

namespace markwell {

namespace {

// Sizes of the built-ins' lines, in their own 1180-point canvas; a text
// stamp of the same look is drawn at a real size with this title.
constexpr double lookTitleSize = 20;

// Pairs each enum value with the text written in the file; nameOf and valueOf search this table in
// both directions, so a new frame needs an entry here, or it is encoded as an empty string that
// decoding then rejects.
constexpr std::array frameNames { std::pair { StampFrame::None, "none" }, std::pair { StampFrame::Single, "single" },
    std::pair { StampFrame::Double, "double" }, std::pair { StampFrame::Rounded, "rounded" } };
constexpr std::array weightNames { std::pair { LineWeight::Regular, "regular" }, std::pair { LineWeight::Bold, "bold" },
    std::pair { LineWeight::Black, "black" } };

// Linear search through the table; a value that has no entry gives an empty string.
template <class Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value)
{
    for (const auto& [candidate, name] : names)
        if (candidate == value)
            return QString::fromLatin1(name);
    return {};
}

// Matches exactly and case-sensitively; any other text, including the empty string that toString
// yields for a missing or non-string member, gives nullopt.
template <class Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char*>, N>& names, const QString& text)
{
    for (const auto& [candidate, name] : names)
        if (text == QLatin1String(name))
            return candidate;
    return std::nullopt;
}

// Every decoding failure is reported as libraryFileDamaged with the file name in front, e.g.
// "text-stamps.json: keine Liste".
Error damaged(const QString& reason)
{
    return Error(ErrorKind::libraryFileDamaged, QStringLiteral("%1: %2").arg(textstamp::fileName, reason));
}

QString filePath(const QString& libraryRoot)
{
    return QDir(libraryRoot).filePath(textstamp::fileName);
}

} // namespace

namespace textstamp {

QList<QColor> palette()
{
    return { builtin::red, builtin::green, builtin::blue, builtin::orange, QColor(28, 28, 30) };
}

TextStampDefinition builtinLook(const QString& title, const std::optional<QString>& subtitle, const QColor& tint)
{
    // The built-ins' proportions: title 120 (104 above a date line of 72).
    TextStampDefinition definition;
    definition.colour = tint;
    definition.frame = StampFrame::Rounded;
    if (subtitle) {
        // With lookTitleSize 20, a two-line look has a title of 20 × 104 / 120 ≈ 17.33 points and
        // a date line of 20 × 72 / 120 = 12 points.
        definition.lines.append({ title, lookTitleSize * 104 / 120, LineWeight::Black });
        definition.lines.append({ *subtitle, lookTitleSize * 72 / 120, LineWeight::Bold });
    } else {
        definition.lines.append({ title, lookTitleSize, LineWeight::Black });
    }
    return definition;
}

TextStampDefinition fromLineText(const QString& text)
{
    // split always returns at least one part, so parts.first() exists even for empty text; ""
    // gives a single empty line, which problem() then rejects as having no text.
    const QStringList parts = text.split(QLatin1Char('|'));
    TextStampDefinition definition = builtinLook(parts.first(), std::nullopt, builtin::red);
    // When there is more than one part, the title shrinks to the two-line size. For example,
    // "A|B|C" gives A at about 17.33 points in Black, and B and C at 12 points in Bold. The number
    // of parts is not limited here, so five or more parts break the line limit that problem()
    // checks.
    if (parts.size() > 1)
        definition.lines.first().size = lookTitleSize * 104 / 120;
    for (qsizetype i = 1; i < parts.size(); ++i)
        definition.lines.append({ parts[i], lookTitleSize * 72 / 120, LineWeight::Bold });
    return definition;
}

QString lineText(const TextStampDefinition& definition)
{
    QStringList texts;
    for (const TextStampLine& line : definition.lines)
        texts << line.text;
    // Only the texts survive; size, weight, frame and colour are dropped, and a '|' inside a
    // line's text would split into two lines if passed back through fromLineText.
    return texts.join(QLatin1Char('|'));
}

QString problem(const TextStampDefinition& definition)
{
    if (definition.lines.isEmpty())
        return QStringLiteral("Der Textstempel hat keine Zeile.");
    if (definition.lines.size() > TextStampDefinition::maxLines)
        return QStringLiteral("Ein Textstempel hat höchstens %1 Zeilen.").arg(TextStampDefinition::maxLines);
    bool anyText = false;
    for (const TextStampLine& line : definition.lines) {
        // The check is written as a negated range test, so a NaN size fails it too, because every
        // comparison with NaN is false.
        if (!(line.size >= TextStampDefinition::minSize && line.size <= TextStampDefinition::maxSize))
            return QStringLiteral("Schriftgröße %1 pt liegt nicht zwischen %2 und %3 pt.")
                .arg(line.size)
                .arg(TextStampDefinition::minSize)
                .arg(TextStampDefinition::maxSize);
        // Lines holding only whitespace count as empty; at least one line must have visible text.
        anyText = anyText || !line.text.trimmed().isEmpty();
    }
    if (!anyText)
        return QStringLiteral("Der Textstempel hat keinen Text.");
    // The checks run in this order, and only the first problem found is reported.
    if (!definition.colour.isValid())
        return QStringLiteral("Die Farbe des Textstempels ist ungültig.");
    return {};
}

} // namespace textstamp

QByteArray encodeTextStamps(const QList<TextStampDefinition>& definitions)
{
    QJsonArray array;
    for (const TextStampDefinition& definition : definitions) {
        QJsonArray lines;
        for (const TextStampLine& line : definition.lines) {
            // QJsonObject keeps its keys sorted, so the file lists colour, frame, lines and
            // presetID in alphabetical order whatever the order of insertion here.
            lines.append(QJsonObject { { QStringLiteral("size"), line.size }, { QStringLiteral("text"), line.text },
                { QStringLiteral("weight"), nameOf(weightNames, line.weight) } });
        }
        array.append(QJsonObject {
            { QStringLiteral("colour"), definition.colour.name(QColor::HexRgb) },
            { QStringLiteral("frame"), nameOf(frameNames, definition.frame) },
            { QStringLiteral("lines"), lines },
            { QStringLiteral("presetID"), definition.presetID.toString(QUuid::WithoutBraces).toUpper() },
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

Result<QList<TextStampDefinition>> decodeTextStamps(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return damaged(parseError.errorString());
    if (!document.isArray())
        return damaged(QStringLiteral("keine Liste"));
    QList<TextStampDefinition> definitions;
    // Entries are counted from 1 in the messages.
    int number = 0;
    for (const QJsonValue& value : document.array()) {
        ++number;
        const auto entryDamaged
            = [number](const QString& what) { return damaged(QStringLiteral("Eintrag %1: %2").arg(number).arg(what)); };
        if (!value.isObject())
            return entryDamaged(QStringLiteral("kein Objekt"));
        const QJsonObject object = value.toObject();
        TextStampDefinition definition;
        // A missing or unparseable presetID text gives a null QUuid, which is reported as missing.
        definition.presetID = QUuid::fromString(object.value(QStringLiteral("presetID")).toString());
        if (definition.presetID.isNull())
            return entryDamaged(QStringLiteral("presetID fehlt"));
        definition.colour = QColor::fromString(object.value(QStringLiteral("colour")).toString());
        if (!definition.colour.isValid())
            return entryDamaged(QStringLiteral("colour ungültig"));
        const auto frame = valueOf(frameNames, object.value(QStringLiteral("frame")).toString());
        if (!frame)
            return entryDamaged(QStringLiteral("frame ungültig"));
        definition.frame = *frame;
        if (!object.value(QStringLiteral("lines")).isArray())
            return entryDamaged(QStringLiteral("lines fehlt"));
        // Each line must be an object; any other value becomes an empty object and fails the
        // member checks below.
        for (const QJsonValue& lineValue : object.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject line = lineValue.toObject();
            const auto weight = valueOf(weightNames, line.value(QStringLiteral("weight")).toString());
            // The size must be a JSON number; a numeric string is rejected.
            if (!line.value(QStringLiteral("text")).isString() || !line.value(QStringLiteral("size")).isDouble()
                || !weight)
                return entryDamaged(QStringLiteral("Zeile ungültig"));
            definition.lines.append({ line.value(QStringLiteral("text")).toString(),
                line.value(QStringLiteral("size")).toDouble(), *weight });
        }
        // The drawing rules are applied to every decoded entry, so the file cannot hold a
        // definition that problem() would refuse; the German reason becomes part of the error.
        if (const QString problem = textstamp::problem(definition); !problem.isEmpty())
            return entryDamaged(problem);
        // Entries that share a presetID are all kept; duplicates are not detected.
        definitions.append(std::move(definition));
    }
    return definitions;
}

Result<QList<TextStampDefinition>> readTextStamps(const QString& libraryRoot)
{
    QFile file(filePath(libraryRoot));
    // A missing file is not an error but an empty list; a file that exists but cannot be opened
    // gives a fileSystem error.
    if (!file.exists())
        return QList<TextStampDefinition>();
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorKind::fileSystem, file.errorString());
    return decodeTextStamps(file.readAll());
}

Result<void> writeTextStamps(const QString& libraryRoot, const QList<TextStampDefinition>& definitions)
{
    // Encoding cannot fail, so any error here comes from the write.
    return writeFileAtomically(filePath(libraryRoot), encodeTextStamps(definitions));
}

} // namespace markwell
