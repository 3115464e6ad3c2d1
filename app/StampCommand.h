// SPDX-License-Identifier: GPL-3.0-or-later
// "markwell stamp": stamps PDF files from the command line, without a window.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdio>
#include <functional>

namespace markwell {

// Exit codes of the stamp command.
enum StampCommandExit {
    stampCommandSucceeded = 0, // every input was written (or, on a dry run, could be)
    stampCommandFileFailed = 1, // at least one input could not be stamped; the others were
    stampCommandUsage = 2, // wrong arguments, an unknown stamp or a clash of files: nothing was written
};

struct StampCommandContext {
    std::FILE* out = stdout; // results only
    std::FILE* err = stderr; // failures, warnings, progress
    std::FILE* in = stdin; // for --files-from -
    std::function<QDateTime()> clock; // "now" for dated stamps; default: the system's
};

// `arguments` are those after "stamp", as the bytes the system gave. Needs a
// QGuiApplication (the built-in stamps are drawn with fonts); never needs a
// display.
int runStampCommand(const QList<QByteArray>& arguments, const StampCommandContext& context = {});

// The text of "markwell stamp --help".
QString stampCommandHelp();

} // namespace markwell
