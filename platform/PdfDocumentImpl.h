// SPDX-License-Identifier: GPL-3.0-or-later
// Private to platform/: the qpdf side of an open PdfDocument.
#pragma once

#include "platform/PdfDocument.h"
#include "platform/PlainObjects.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFuture>
#include <QList>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace markwell {

// What the content of a page leaves open (see openSaves), by the page's
// content streams: the same for every save from the same parse.
using ContentBalances = std::map<std::vector<QPDFObjGen>, std::optional<int>>;

struct PdfDocument::Impl {
    QString path;
    // The file as read at open. qpdf parses straight from these bytes, so
    // they must stay alive and unmodified as long as `qpdf` exists.
    QByteArray bytes;
    QByteArray displayBytes; // empty: the same as bytes
    // A document opened for viewing whose page tree needed mending: the
    // rewrite, which `qpdf` then parses and the copy appends to.
    QByteArray mendedBytes;
    QString password; // the one it was opened with
    bool repaired = false;
    // Saving writes from this parse, changing it for the time of the save
    // and undoing the changes after; use it only on the thread that saves.
    std::unique_ptr<QPDF> qpdf;
    // Reads the plain objects of `qpdf`'s bytes for it; made and used
    // with `qpdf`, gone or remade when that is.
    std::unique_ptr<PlainObjects> plain;
    // Computed once at open so page() never touches qpdf.
    QList<PageGeometry> pages;
    // Filled by saves, on the thread that saves.
    ContentBalances contentBalances;

    // A document opened for viewing is prepared on another thread: until
    // `prepared`, `qpdf` and `pages` belong to that thread, `pages` holding
    // the first page only and `statedPageCount` the count the page tree
    // states. Whoever needs more waits for `preparation`.
    QFuture<void> preparation;
    std::atomic<bool> prepared { true };
    // Set when the document goes away: a preparation still running stops
    // early and leaves the implementation as it is.
    std::atomic<bool> abandoned { false };
    qint64 statedPageCount = 0;
    std::optional<Error> preparationError; // set, if at all, before `prepared`
    PageGeometry firstPage;

    void waitUntilPrepared()
    {
        if (!prepared.load(std::memory_order_acquire))
            preparation.waitForFinished();
    }
};

// Parses `bytes` (which must outlive the result) into a fresh QPDF. Throws
// qpdf's exceptions; callers in platform/ catch them.
// With `repair` false, a file that needs repair throws instead.
std::unique_ptr<QPDF> parsePdf(
    const QByteArray& bytes, const QString& description, const QString& password = {}, bool repair = true);

// Boxes and rotation of one page, inherited values resolved.
PageGeometry readPageGeometry(QPDFPageObjectHelper& page);

} // namespace markwell
