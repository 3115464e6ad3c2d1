// SPDX-License-Identifier: GPL-3.0-or-later
// "markwell stamp": stamps PDF files from the command line, without a window.
#pragma once

#include <QStringList>

#include <cstdio>

namespace markwell {

// Exit codes of the stamp command.
enum StampCommandExit {
    stampCommandSucceeded = 0, // every input was written
    stampCommandFileFailed = 1, // at least one input could not be stamped; the others were
    stampCommandUsage = 2, // wrong arguments or an unknown stamp: nothing was written
};

// `arguments` are those after "stamp". Needs a QGuiApplication (the built-in
// stamps are drawn with fonts); never needs a display. Writes one line per
// file to `out`, failures and progress to `err`.
int runStampCommand(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);

// The text of "markwell stamp --help".
QString stampCommandHelp();

} // namespace markwell
