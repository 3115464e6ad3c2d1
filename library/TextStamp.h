// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamps the user designs: lines with fields in braces, a frame and a
// colour. Each is shown in the library by an ordinary entry (its preview
// PNG); the definitions live in "text-stamps.json" beside the library file,
// which keeps its own format untouched.
#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace markwell {

enum class StampFrame { None, Single, Double, Rounded };
enum class LineWeight { Regular, Bold, Black };

struct TextStampLine {
    QString text; // may hold fields: "{Datum}", "Nr. {Nr:JJJJ-#####}"
    double size = 18; // points at the stamp's real size
    LineWeight weight = LineWeight::Bold;

    friend bool operator==(const TextStampLine&, const TextStampLine&) = default;
};

struct TextStampDefinition {
    QUuid presetID; // the library entry that shows this stamp
    QList<TextStampLine> lines; // one to four
    StampFrame frame = StampFrame::Rounded;
    QColor colour;

    friend bool operator==(const TextStampDefinition&, const TextStampDefinition&) = default;

    static constexpr int maxLines = 4;
    static constexpr double minSize = 4;
    static constexpr double maxSize = 144;
};

namespace textstamp {

inline const QString fileName = QStringLiteral("text-stamps.json");

// The colours the designer offers: the built-in stamps' tints, then black.
QList<QColor> palette();

// A one-off stamp in the built-ins' look from "A|B|C" (one line per part): the
// first line large and black, the others smaller and bold; red, rounded frame.
TextStampDefinition fromLineText(const QString& text);

// The look of a built-in stamp with a title and an optional date line.
TextStampDefinition builtinLook(const QString& title, const std::optional<QString>& subtitle, const QColor& tint);

// Lines joined with '|' (how the command line and the lists show them).
QString lineText(const TextStampDefinition& definition);

// Empty when the definition can be drawn; else a German reason: no line,
// more than four, a size out of range, an invalid colour.
QString problem(const TextStampDefinition& definition);

} // namespace textstamp

// The file's bytes: a JSON array of objects, keys sorted, pretty-printed.
QByteArray encodeTextStamps(const QList<TextStampDefinition>& definitions);
// The whole file or nothing: text that is not such an array, or any entry
// that breaks a rule, rejects it (libraryFileDamaged with the parser's reason).
Result<QList<TextStampDefinition>> decodeTextStamps(const QByteArray& bytes);

// "text-stamps.json" in `libraryRoot`: an empty list when there is none.
Result<QList<TextStampDefinition>> readTextStamps(const QString& libraryRoot);
// Replaces the file atomically.
Result<void> writeTextStamps(const QString& libraryRoot, const QList<TextStampDefinition>& definitions);

} // namespace markwell
