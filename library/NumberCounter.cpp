// SPDX-License-Identifier: GPL-3.0-or-later
// Counter file and its lock.
#include "library/NumberCounter.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace markwell {

namespace {

Error counterError(const QString& reason)
{
    return Error(ErrorKind::counterUnusable, reason);
}

// Year to the last number taken in it; empty when the text is damaged.
std::optional<QMap<int, qint64>> parseCounter(const QByteArray& bytes)
{
    // Each non-blank line is "year number", with any run of blanks between. A line with other than
    // two fields, a non-integer or a negative number makes the whole text damaged. A repeated year
    // keeps its last line, and empty bytes give an empty map.
    QMap<int, qint64> last;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool yearOk = false;
        bool numberOk = false;
        const int year = parts.size() == 2 ? parts[0].toInt(&yearOk) : 0;
        const qint64 number = parts.size() == 2 ? parts[1].toLongLong(&numberOk) : 0;
        if (!yearOk || !numberOk || number < 0)
            return std::nullopt;
        last.insert(year, number);
    }
    return last;
}

// QMap iterates by ascending key, so years are written in order, one "year number" line each.
QByteArray counterText(const QMap<int, qint64>& last)
{
    QByteArray text;
    for (auto it = last.begin(); it != last.end(); ++it)
        text += QByteArray::number(it.key()) + ' ' + QByteArray::number(it.value()) + '\n';
    return text;
}

// An open descriptor holding an exclusive flock(); both end with the object.
class HeldLock {
public:
    // The lock file is created if missing, and EINTR retries the wait. On failure the descriptor
    // is closed and set to -1, so held() is false and the destructor does nothing.
    explicit HeldLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        int result;
        do
            result = ::flock(m_fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    // Not copyable, so exactly one object closes the descriptor.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return m_fd >= 0; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace

NumberCounter::NumberCounter(QString libraryRoot)
    : m_root(std::move(libraryRoot))
{
}

// The lock is taken on a separate file because the counter file is replaced by a rename. A lock on
// the counter file would stay with the replaced file, and a second taker opening the new one would
// not wait for it.
Result<QList<RunningNumber>> NumberCounter::take(int year, int count) const
{
    if (!QDir().mkpath(m_root))
        return Error(ErrorKind::folderNotCreated, m_root);
    const QDir root(m_root);
    const HeldLock lock(root.filePath(lockFileName));
    if (!lock.held())
        return counterError(lock.error());

    QFile file(root.filePath(fileName));
    QByteArray bytes;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return counterError(file.errorString());
        bytes = file.readAll();
        file.close();
    }
    // A missing file leaves bytes empty, which parses to an empty map, so numbering in a year
    // without a line starts at 1.
    std::optional<QMap<int, qint64>> last = parseCounter(bytes);
    if (!last)
        return counterError(QStringLiteral("%1 ist beschädigt").arg(root.filePath(fileName)));

    QList<RunningNumber> numbers;
    // E.g. a last number of 17 and a count of 3 give 18, 19 and 20, and 20 is stored. A count of
    // zero or less hands out nothing but still rewrites the counter.
    qint64 next = last->value(year, 0);
    for (int i = 0; i < count; ++i)
        numbers.append({ year, ++next });
    last->insert(year, next);
    // Only once the new counter is on the disk are its numbers handed out.
    if (const Result<void> written = writeFileAtomically(root.filePath(fileName), counterText(*last)); !written)
        return counterError(written.error().description());
    // The rename itself must survive a power cut too, or the old counter
    // could come back and hand its numbers out again.
    if (const int dir = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return numbers;
}

// Reads without the lock and reserves nothing, so take() may hand out a later number. A missing,
// unreadable or damaged file all give 1.
RunningNumber NumberCounter::peek(int year) const
{
    QFile file(QDir(m_root).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return { year, 1 };
    const std::optional<QMap<int, qint64>> last = parseCounter(file.readAll());
    return { year, (last ? last->value(year, 0) : 0) + 1 };
}

} // namespace markwell
