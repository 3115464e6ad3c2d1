// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp command's arguments as typed: checked for form only, before any
// file or library entry is looked at. Paths stay the bytes the system gave,
// so names that are not UTF-8 reach the files they name.
#pragma once

#include "document/StampAnchoring.h"
#include "platform/Error.h"
#include "platform/StampLook.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace markwell {

// One --stamp with the options that follow it; unset fields fall back to
// the options given before the first --stamp, then to the defaults.
struct StampOptions {
    std::optional<QByteArray> stamp; // a library name, or an image file's path
    std::optional<QString> text; // --text "A|B|C": a one-off text stamp instead
    std::optional<QString> pages;
    std::optional<StampPosition> position;
    std::optional<double> margin;
    std::optional<double> width;
    std::optional<double> opacity; // 0.1 … 1
    std::optional<StampBlend> blend;
    std::optional<double> rotation; // degrees clockwise, normalised
};

enum class ReportFormat {
    Lines, // one readable line per file
    Json, // one JSON object per file
    Quiet, // failures only, on standard error
};

struct Invocation {
    StampOptions defaults;
    QList<StampOptions> stamps;
    QList<QByteArray> inputs;
    std::optional<QByteArray> output;
    std::optional<QByteArray> outputDirectory;
    std::optional<QByteArray> filesFrom; // "-": standard input
    bool nulSeparated = false; // names in filesFrom end in NUL, not newline
    ReportFormat format = ReportFormat::Lines;
    QHash<QString, QString> fields; // --field NAME=VALUE, for text stamps' free fields
    bool dryRun = false;
    bool noClobber = false;
    // Stamps as locked stamp annotations; signed inputs get them anyway.
    bool asAnnotation = false;
    // The password of protected inputs comes from this file's first line
    // ("-": standard input), never from the argument list others can see.
    std::optional<QByteArray> passwordFile;
    QString password; // read from passwordFile before any input is opened
    bool help = false;
};

// Limits of a stamp's width and margin in points: narrower is a dot no one
// sees, wider or further in than the largest page a PDF can have never fits.
inline constexpr double minimumStampWidth = 1.0;
inline constexpr double largestPageSide = 14400.0;

// A call the command cannot carry out as typed; nothing is written.
inline Error usageError(const QString& text)
{
    return Error(ErrorKind::invalidArguments, text);
}

// Reads the arguments after "stamp". Fails with the text to print above
// the usage when an option is unknown, lacks its value or is given twice,
// or a value is malformed. Inputs may still come from filesFrom, so how
// inputs and outputs fit together is checked by checkInputsAndOutputs.
Result<Invocation> parseArguments(const QList<QByteArray>& arguments);

// Once every input is known: at least one, and an output that fits them.
Result<void> checkInputsAndOutputs(const Invocation& invocation);

// The names in a --files-from list: separated by newlines (a carriage return
// before one is dropped) or, with `nulSeparated`, by NUL; empty names are
// skipped.
QList<QByteArray> splitFileList(const QByteArray& list, bool nulSeparated);

} // namespace markwell
