// SPDX-License-Identifier: GPL-3.0-or-later
// What the stamp command tells its caller about each file: a readable line,
// a JSON object per file, or only the failures.
#pragma once

#include "app/StampArguments.h"
#include "document/StampItem.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace markwell {

struct FileOutcome {
    enum class Status { Stamped, Planned, Failed };
    QByteArray input;
    QByteArray output;
    Status status = Status::Failed;
    StampPageMap stamps; // placed (or, on a dry run, to be placed)
    QString reason; // why it failed
    QString notice; // what the copy could not keep as it was (flattened annotations, hard masks)
    QString number; // the running number its text stamps show; empty when none
    QString journalProblem; // why its journal line could not be written
};

// Results go to `out` (one line or JSON object per file, nothing else);
// failures, warnings and the progress display to `err`.
class StampReport {
public:
    StampReport(ReportFormat format, std::FILE* out, std::FILE* err);

    void file(const FileOutcome& outcome);
    // A problem that does not stop the call, such as a library that could not be set up.
    void warning(const QString& text);
    // "[n/total] input" on a terminal; cleared by the next line printed.
    void progress(qsizetype n, qsizetype total, const QByteArray& input);
    // The closing tally when some of several files failed.
    void finish(qsizetype total, qsizetype failed);

private:
    void clearProgress();
    void print(std::FILE* stream, const QString& text);

    ReportFormat m_format;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_showProgress;
    bool m_progressShown = false;
};

} // namespace markwell
