// SPDX-License-Identifier: GPL-3.0-or-later
// The shared running number ("Eingangsnummer"): one counter file in the
// library folder, advanced under an exclusive lock, so the window and any
// number of stamp commands running at once never hand out a number twice.
#pragma once

#include "library/StampFields.h"
#include "platform/Error.h"

#include <QList>
#include <QString>

namespace markwell {

class NumberCounter {
public:
    // Lines "YEAR LAST" (the last number handed out in that year), one per year.
    static inline const QString fileName = QStringLiteral("Eingangsnummer.txt");
    // Held with flock() while the counter is read and advanced; never replaced,
    // so every process locks the same file. The kernel drops the lock of a
    // process that dies.
    static inline const QString lockFileName = QStringLiteral("Eingangsnummer.lock");

    explicit NumberCounter(QString libraryRoot);

    // Takes the next `count` numbers of `year` (numbering restarts at 1 in
    // every year). The counter file is replaced atomically and flushed
    // before the numbers are returned: a process killed at any moment
    // leaves either the old counter (its numbers were never handed out) or
    // the new one (a gap at worst), never a number given twice. Fails
    // without handing out anything when the folder or the file cannot be
    // used or the file is damaged.
    Result<QList<RunningNumber>> take(int year, int count = 1) const;

    // The number take() would hand out next, for previews; takes nothing.
    // Another process may take it first.
    RunningNumber peek(int year) const;

private:
    QString m_root;
};

} // namespace markwell
