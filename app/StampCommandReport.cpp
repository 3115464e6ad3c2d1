// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StampCommandReport.h"

#include "app/StampCommandFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <unistd.h>

namespace markwell {

namespace {

// Counts only pages whose list is non-empty. A page entry with no stamps adds nothing.
qsizetype pagesWithStamps(const StampPageMap& stamps)
{
    qsizetype pages = 0;
    for (const auto& [page, list] : stamps)
        pages += list.isEmpty() ? 0 : 1;
    return pages;
}

// Two decimals with the German decimal comma: 12.5 becomes "12,50".
QString points(double value)
{
    return QLocale(QLocale::German).toString(value, 'f', 2);
}

// Failed breaks out of the switch, and so would any value not listed, so both give "failed".
QString statusName(FileOutcome::Status status)
{
    switch (status) {
    case FileOutcome::Status::Stamped:
        return QStringLiteral("stamped");
    case FileOutcome::Status::Planned:
        return QStringLiteral("planned");
    case FileOutcome::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

} // namespace

// The progress display is shown only when err is a terminal, so redirected logs get no carriage
// returns or escape codes.
StampReport::StampReport(ReportFormat format, std::FILE* out, std::FILE* err)
    : m_format(format)
    , m_out(out)
    , m_err(err)
    , m_showProgress(::isatty(::fileno(err)))
{
}

// Clears the progress line first so that text does not land on it. The flush keeps out and err in
// order on a terminal.
void StampReport::print(std::FILE* stream, const QString& text)
{
    clearProgress();
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void StampReport::clearProgress()
{
    if (!m_progressShown)
        return;
    m_progressShown = false;
    // The carriage return goes back to the line start and the escape sequence erases the line,
    // removing the "[n/total]" text.
    std::fputs("\r\033[K", m_err);
    std::fflush(m_err);
}

void StampReport::progress(qsizetype n, qsizetype total, const QByteArray& input)
{
    // A single file shows no progress, and quiet never does. No newline is written, so the next
    // print overwrites the line.
    if (!m_showProgress || total < 2 || m_format == ReportFormat::Quiet)
        return;
    clearProgress();
    std::fputs(QStringLiteral("[%1/%2] %3").arg(n).arg(total).arg(displayPath(input)).toLocal8Bit().constData(), m_err);
    std::fflush(m_err);
    m_progressShown = true;
}

void StampReport::warning(const QString& text)
{
    print(m_err, QStringLiteral("markwell stamp: %1\n").arg(text));
}

void StampReport::file(const FileOutcome& outcome)
{
    const QString input = displayPath(outcome.input);
    const QString output = displayPath(outcome.output);
    const qsizetype stamps = stampCount(outcome.stamps);
    const qsizetype pages = pagesWithStamps(outcome.stamps);
    // A failure reason goes to err in every format, quiet included. A notice is left out only when
    // quiet.
    if (outcome.status == FileOutcome::Status::Failed)
        print(m_err, QStringLiteral("%1: %2\n").arg(input, outcome.reason));
    else if (!outcome.notice.isEmpty() && m_format != ReportFormat::Quiet)
        print(m_err, QStringLiteral("%1: %2\n").arg(input, outcome.notice));

    // Writes one compact JSON object per line on out, failed files included, each carrying its
    // reason.
    if (m_format == ReportFormat::Json) {
        QJsonObject object {
            { QStringLiteral("input"), input },
            { QStringLiteral("output"), output },
            { QStringLiteral("status"), statusName(outcome.status) },
            { QStringLiteral("stamps"), stamps },
            { QStringLiteral("pages"), pages },
        };
        if (outcome.status == FileOutcome::Status::Failed)
            object.insert(QStringLiteral("reason"), outcome.reason);
        if (!outcome.number.isEmpty())
            object.insert(QStringLiteral("number"), outcome.number);
        // Only dry runs list the placements: pages are counted from 1, and each rect is x, y,
        // width and height.
        if (outcome.status == FileOutcome::Status::Planned) {
            QJsonArray placements;
            for (const auto& [page, list] : outcome.stamps)
                for (const StampItem& item : list)
                    placements.append(QJsonObject {
                        { QStringLiteral("page"), page + 1 },
                        { QStringLiteral("rect"),
                            QJsonArray { item.rect.x(), item.rect.y(), item.rect.width(), item.rect.height() } },
                    });
            object.insert(QStringLiteral("placements"), placements);
        }
        print(m_out, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        return;
    }
    // In text form, quiet and failed files print nothing to out; a failure has already gone to
    // err.
    if (m_format == ReportFormat::Quiet || outcome.status == FileOutcome::Status::Failed)
        return;
    // The singular is used for exactly one page; zero pages takes the plural.
    const QString pageWord = pages == 1 ? QStringLiteral("Seite") : QStringLiteral("Seiten");
    const QString number = outcome.number.isEmpty() ? QString() : QStringLiteral(", Nr. ") + outcome.number;
    if (outcome.status == FileOutcome::Status::Stamped) {
        print(m_out,
            QStringLiteral("%1 → %2: %3 Stempel auf %4 %5%6\n")
                .arg(input, output)
                .arg(stamps)
                .arg(pages)
                .arg(pageWord, number));
        return;
    }
    // A dry run adds one line per placement, giving its values in points with comma decimals.
    QString text = QStringLiteral("%1 → %2: %3 Stempel auf %4 %5%6 (Probelauf, nichts geschrieben)\n")
                       .arg(input, output)
                       .arg(stamps)
                       .arg(pages)
                       .arg(pageWord, number);
    for (const auto& [page, list] : outcome.stamps)
        for (const StampItem& item : list)
            text += QStringLiteral("  Seite %1: x %2, y %3, %4 × %5 pt\n")
                        .arg(page + 1)
                        .arg(points(item.rect.x()), points(item.rect.y()), points(item.rect.width()),
                            points(item.rect.height()));
    print(m_out, text);
}

void StampReport::finish(qsizetype total, qsizetype failed)
{
    clearProgress();
    // The tally appears only for several files with at least one failure: total 5 with failed 2
    // prints "3 von 5 Dateien gestempelt, 2 gescheitert."
    if (failed && total > 1)
        print(m_err,
            QStringLiteral("%1 von %2 Dateien gestempelt, %3 gescheitert.\n")
                .arg(total - failed)
                .arg(total)
                .arg(failed));
}

} // namespace markwell
