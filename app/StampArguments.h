// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp command's arguments as typed: checked for form only, before any
// file or library entry is looked at.
#pragma once

#include "document/StampAnchoring.h"
#include "platform/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace markwell {

// One --stamp with the options that follow it; unset fields fall back to
// the options given before the first --stamp, then to the defaults.
struct StampOptions {
    std::optional<QString> stamp;
    std::optional<QString> text; // --text "A|B|C": a one-off text stamp instead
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
    QHash<QString, QString> fields; // --field NAME=VALUE, for text stamps' free fields
    bool dryRun = false; // show what each file would get; write nothing, take no number
    bool help = false;
};

// A call the command cannot carry out as typed; nothing is written.
inline Error usageError(const QString& text)
{
    return Error(ErrorKind::invalidArguments, text);
}

// Reads the arguments after "stamp". Fails with the text to print above
// the usage when an option is unknown, lacks its value or is given twice,
// a value is malformed, or the inputs and outputs do not fit together.
Result<Invocation> parseArguments(const QStringList& arguments);

} // namespace markwell
