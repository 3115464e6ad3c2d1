// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/PageList.h"

#include <QRegularExpression>

#include <limits>
#include <set>

namespace markwell {

namespace {

// Every page-list failure carries the invalidPageList kind and a German text for the user.
Error pageListError(const QString& text)
{
    return Error(ErrorKind::invalidPageList, text);
}

struct PageRange {
    // Both ends are inclusive.
    qint64 first; // 1-based, inclusive
    qint64 last;
};

// Ranges of 1-based pages as typed. Without a page count, open ends stay
// open (last = max) and nothing is checked against the document.
Result<QList<PageRange>> parseRanges(const QString& text, std::optional<qint64> knownPageCount)
{
    // Without a page count, open ends run to the largest qint64.
    const qint64 pageCount = knownPageCount.value_or(std::numeric_limits<qint64>::max());
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    // A number, an optional dash and an optional number; digits only, so no
    // sign, decimal point or exponent slips through.
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d*)\\s*(-?)\\s*(\\d*)\\s*$"));

    // Checked before the page count, so an empty text reports the missing entry even for a
    // document without pages.
    if (text.trimmed().isEmpty())
        return pageListError(QStringLiteral("Bitte Seiten angeben, z. B. 1-3, 7, 10-."));

    // Only a known count of 0 or less fails here; without a count the largest qint64 is never
    // below 1.
    if (pageCount < 1)
        return pageListError(QStringLiteral("Das Dokument hat keine Seiten."));

    QList<PageRange> ranges;
    // Splits on commas and semicolons alike; "1,,2" or a trailing "1-3," leaves an empty part,
    // which fails.
    for (const QString& part : text.split(separators)) {
        const QString shown = part.trimmed();
        if (shown.isEmpty())
            return pageListError(QStringLiteral("Leerer Eintrag in der Seitenliste."));
        const QRegularExpressionMatch m = item.match(part);
        const bool hasDash = m.hasMatch() && !m.captured(2).isEmpty();
        // "7" passes as one page and "-" as every page, but "7 8" fails: no dash, yet a second
        // number.
        if (!m.hasMatch() || (!hasDash && m.captured(1).isEmpty()) || (!hasDash && !m.captured(3).isEmpty()))
            return pageListError(QStringLiteral("„%1“ ist keine Seite und kein Seitenbereich.").arg(shown));

        // Numbers too long for qint64 are beyond any document anyway.
        const auto number = [&](const QString& digits, qint64 fallback) -> qint64 {
            if (digits.isEmpty())
                return fallback;
            bool ok = false;
            const qint64 value = digits.toLongLong(&ok);
            // A number too long for qint64 becomes the largest qint64, so against a known count it
            // always fails as missing.
            return ok ? value : std::numeric_limits<qint64>::max();
        };
        const qint64 first = number(m.captured(1), 1);
        // With 12 pages, "10-" gives 10 to 12 and "-3" gives 1 to 3, since an empty start is 1.
        const qint64 last = hasDash ? number(m.captured(3), pageCount) : first;
        if (first < 1 || last < 1)
            return pageListError(QStringLiteral("Seitenzahlen beginnen bei 1: „%1“.").arg(shown));
        if (knownPageCount && (first > pageCount || last > pageCount)) {
            // As typed: a number too long for qint64 is shown as it stands.
            const QString typed = first > pageCount ? m.captured(1) : m.captured(3);
            const QString missing = typed.isEmpty() ? QString::number(first) : typed;
            return pageListError(pageCount == 1
                    ? QStringLiteral("Seite %1 gibt es nicht; das Dokument hat eine Seite.").arg(missing)
                    : QStringLiteral("Seite %1 gibt es nicht; das Dokument hat %2 Seiten.")
                          .arg(missing)
                          .arg(pageCount));
        }
        // Checked after the bounds, so "20-3" with 12 pages reports page 20 missing rather than a
        // backwards range.
        if (first > last)
            return pageListError(QStringLiteral("Der Bereich „%1“ läuft rückwärts.").arg(shown));
        ranges.append({ first, last });
    }
    return ranges;
}

} // namespace

Result<QList<qint64>> parsePageList(const QString& text, qint64 pageCount)
{
    auto ranges = parseRanges(text, pageCount);
    if (!ranges)
        return ranges.error();
    // The set sorts and drops repeats: "3, 1-3" gives indices 0, 1, 2. Each page of every range is
    // inserted one by one.
    std::set<qint64> pages;
    for (const PageRange& range : ranges.value())
        for (qint64 page = range.first; page <= range.last; ++page)
            pages.insert(page - 1);
    return QList<qint64>(pages.begin(), pages.end());
}

Result<void> checkPageListSyntax(const QString& text)
{
    // No count, so open ends and numbers beyond any document pass, while "0", "5-3" and empty
    // items still fail.
    auto ranges = parseRanges(text, std::nullopt);
    if (!ranges)
        return ranges.error();
    return {};
}

Result<qint64> parsePageNumber(const QString& text, qint64 pageCount)
{
    if (pageCount < 1)
        return pageListError(QStringLiteral("Das Dokument hat keine Seiten."));
    const QString range = pageCount == 1 ? QStringLiteral("Das Dokument hat nur Seite 1.")
                                         : QStringLiteral("Seiten 1 bis %1 wählbar.").arg(pageCount);
    // At most 18 digits always fits in qint64, so toLongLong cannot overflow; a 19-digit entry
    // fails as no page number.
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d{1,18})\\s*$"));
    const QRegularExpressionMatch match = number.match(text);
    // Tested before the match result, so blank input gets its own message.
    if (text.trimmed().isEmpty())
        return pageListError(QStringLiteral("Bitte eine Seitenzahl angeben. ") + range);
    if (!match.hasMatch())
        return pageListError(QStringLiteral("„%1“ ist keine Seitenzahl. ").arg(text.trimmed()) + range);
    const qint64 page = match.captured(1).toLongLong();
    if (page < 1 || page > pageCount)
        return pageListError(QStringLiteral("Seite %1 gibt es nicht. ").arg(page) + range);
    return page - 1;
}

} // namespace markwell
