// SPDX-License-Identifier: GPL-3.0-or-later
// Every status text of the workspace's actions, in one table.
#pragma once

#include <QString>

namespace markwell {

// %1… in a text are filled by statusMessage() in one pass.
enum class StatusText {
    initial,
    noActiveStamp,
    opacity,
    blendMultiply,
    blendNormal,
    turned,
    turnedSmaller,
    lookNotStored,
    lookStored,
    lookNotReset,
    lookReset,
    undoIncomplete,
    undone,
    redoIncomplete,
    redone,
    pdfNotLoaded,
    pdfGone,
    pdfLoaded,
    documentPreparing,
    importCancelled,
    notImported,
    importedWithoutWhite,
    imported,
    entryImageMissing,
    alreadyTransparent,
    whiteNotRemoved,
    whiteRemoved,
    dropRefused,
    someImported,
    stampPlaced,
    stampDeleted,
    entryNotRemoved,
    entryRemoved,
    entryNotRenamed,
    entryRenamed,
    pagesCarryItAlready,
    copiedToOne,
    copiedToMany,
    copyMadeSmaller,
    copiesMadeSmaller,
    activeStamp,
    pdfClosed,
};

// The text with its placeholders unfilled.
QString statusPattern(StatusText status);

// One pass, so a file or entry name holding "%2" stays as it is.
template <class... Args> QString statusMessage(StatusText status, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0)
        return statusPattern(status);
    else
        return statusPattern(status).arg(args...);
}

} // namespace markwell
