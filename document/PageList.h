// SPDX-License-Identifier: GPL-3.0-or-later
// Page lists as users type them in print dialogs: "1-3, 7, 10-".
#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

namespace markwell {

// Parses `text` against a document of `pageCount` pages. Items are separated
// by commas or semicolons, spaces anywhere: "7" one page, "1-3" a range,
// "10-" to the last page, "-3" from the first page; "-" alone is every page.
// Page numbers count from 1. Returns the zero-based page indices, ascending,
// each once; an empty text, an unknown item, page 0, a page beyond the last
// or a range running backwards fail with a German text naming the item.
Result<QList<qint64>> parsePageList(const QString& text, qint64 pageCount);

// The same checks for a document of unknown length: only what a page list
// can get wrong before the document is known.
Result<void> checkPageListSyntax(const QString& text);

// One page number as typed into a page field ("7", " 7 "), against a
// document of `pageCount` pages: its zero-based index. Anything but a whole
// number from 1 to the page count fails with a German text saying which
// numbers there are.
Result<qint64> parsePageNumber(const QString& text, qint64 pageCount);

} // namespace markwell
