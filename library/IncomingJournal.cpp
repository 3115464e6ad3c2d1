// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of the incoming-mail journal and their atomic append.
#include "library/IncomingJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markwell {

namespace {

// Written once, before the header of a new file, so spreadsheet programs read the bytes as UTF-8.
const QByteArray bom("\xEF\xBB\xBF");
const QByteArray lineEnd("\r\n");

// True when the first character is one of = + - @, a tab or a carriage return, e.g. "-5" or
// "@name".
bool startsFormula(const QString& value)
{
    return !value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front());
}

// "=A1" becomes 'A1 with the apostrophe and stays unquoted, "Meier; Hans" becomes "\"Meier;
// Hans\"", and a"b becomes "a""b". The apostrophe is added before the quoting test, so it ends up
// inside the quotes when both rules apply.
QByteArray csvField(QString value)
{
    // A spreadsheet would run a name typed as "=…" as a formula; the
    // apostrophe makes it text there.
    if (startsFormula(value))
        value.prepend(QLatin1Char('\''));
    const bool quote = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.startsWith(QLatin1Char(' '))
        || value.endsWith(QLatin1Char(' '));
    if (!quote)
        return value.toUtf8();
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// Fields are separated by ';' and the line is closed by CRLF.
QByteArray joined(const QStringList& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ';';
        out += csvField(fields[i]);
    }
    return out + lineEnd;
}

Error journalError(int error)
{
    return Error(ErrorKind::journalNotWritten, QString::fromLocal8Bit(std::strerror(error)));
}

// A write may store fewer bytes than asked, so this loops until all bytes are out. EINTR retries,
// and a write of zero bytes counts as failure so the loop cannot spin forever.
bool writeWhole(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

namespace journal {

// Nine columns, in the same order as the fields of line().
QByteArray headerLine()
{
    return joined({ QStringLiteral("Nr"), QStringLiteral("Datum"), QStringLiteral("Uhrzeit"), QStringLiteral("Quelle"),
        QStringLiteral("Ausgabe"), QStringLiteral("Seiten"), QStringLiteral("Stempel"), QStringLiteral("Kürzel"),
        QStringLiteral("SHA-256") });
}

// Date and time come from savedAt in its own time zone, with no conversion to local time.
QByteArray line(const JournalEntry& entry)
{
    return joined({ entry.number, entry.savedAt.toString(QStringLiteral("dd.MM.yyyy")),
        entry.savedAt.toString(QStringLiteral("HH:mm:ss")), entry.source, entry.output, entry.pages, entry.stampName,
        entry.initials, QString::fromLatin1(entry.sha256) });
}

// Sorts and drops repeats, then joins each run of consecutive indices: {9, 3, 4, 3} becomes {3, 4,
// 9}, which gives "4-5, 10". An empty list gives an empty text.
QString pageListText(QList<qint64> pageIndices)
{
    std::sort(pageIndices.begin(), pageIndices.end());
    pageIndices.erase(std::unique(pageIndices.begin(), pageIndices.end()), pageIndices.end());
    QStringList parts;
    for (qsizetype i = 0; i < pageIndices.size();) {
        qsizetype end = i;
        while (end + 1 < pageIndices.size() && pageIndices[end + 1] == pageIndices[end] + 1)
            ++end;
        parts << (end == i ? QString::number(pageIndices[i] + 1)
                           : QStringLiteral("%1-%2").arg(pageIndices[i] + 1).arg(pageIndices[end] + 1));
        i = end + 1;
    }
    return parts.join(QStringLiteral(", "));
}

// Reads the open file to its end through QCryptographicHash. Both open and read failures carry the
// journal's error kind.
Result<QByteArray> sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorKind::journalNotWritten, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return Error(ErrorKind::journalNotWritten, file.errorString());
    return hash.result().toHex();
}

} // namespace journal

// The size is inspected only after the lock is held, so two savers starting on a missing file
// cannot both write the BOM and header. O_APPEND places every write at the current end.
Result<void> appendToJournal(const QString& libraryRoot, const JournalEntry& entry)
{
    if (!QDir().mkpath(libraryRoot))
        return Error(ErrorKind::folderNotCreated, libraryRoot);
    const QByteArray path = QFile::encodeName(QDir(libraryRoot).filePath(journal::fileName));
    const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return journalError(errno);
    // Closing the descriptor also drops the lock.
    const auto fail = [fd](int error) {
        ::close(fd);
        return journalError(error);
    };
    int locked;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return fail(errno);

    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return fail(errno);
    QByteArray bytes;
    if (info.st_size == 0) {
        bytes = bom + journal::headerLine();
    } else {
        char last = 0;
        // Reads the final byte without moving the offset. A short read leaves errno unset, and EIO
        // is reported then.
        if (::pread(fd, &last, 1, info.st_size - 1) != 1)
            return fail(errno ? errno : EIO);
        if (last != '\n')
            bytes = lineEnd; // ends a line torn by a crash
    }
    bytes += journal::line(entry);
    // fsync runs before success is returned, so a line reported as written is on the disk.
    if (!writeWhole(fd, bytes) || ::fsync(fd) != 0)
        return fail(errno ? errno : EIO);
    ::close(fd);
    return {};
}

} // namespace markwell
