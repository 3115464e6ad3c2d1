// SPDX-License-Identifier: GPL-3.0-or-later
// Qt names files by QString, which cannot hold every byte string a Linux
// file name may be; those names go through POSIX calls and a folder handle.
#include "app/StampCommandFiles.h"

#include "document/PDFExporter.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markwell {

namespace {

// Turns an errno value into the system's message text, decoded from the local 8-bit encoding so it
// can go into a QString message.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// True only when decoding the bytes to a QString and encoding them back gives the same bytes; only
// then does a Qt call with the decoded name reach this exact file.
bool qtCanName(const QByteArray& path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

// Takes the bytes after the last slash. With no slash, lastIndexOf gives -1 and the whole path is
// the name. For "dir/" the result is empty, which planTargets rejects.
QByteArray fileNameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Avoids a doubled slash: "out/" and "a.pdf" give "out/a.pdf", the same as "out" and "a.pdf".
QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// An open file descriptor, closed on scope exit.
class Descriptor {
public:
    // Takes ownership of the descriptor. A negative value from a failed open is allowed, and the
    // destructor then closes nothing.
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is forbidden so that each descriptor is closed exactly once.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Device and inode together name one file, so two paths with equal identities reach the same file
// whatever their spelling or links.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Lets FileIdentity serve as a QHash key by hashing both numbers as one pair.
size_t qHash(const FileIdentity& id, size_t seed = 0)
{
    return ::qHash(std::pair<quint64, quint64>(id.device, id.inode), seed);
}

// stat follows symbolic links, so a link is identified by the file it points to. A path that does
// not exist or cannot be examined gives nullopt.
std::optional<FileIdentity> identity(const QByteArray& path)
{
    struct stat status { };
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity { status.st_dev, status.st_ino };
}

} // namespace

QString displayPath(const QByteArray& path)
{
    return QFile::decodeName(path);
}

// "a.pdf" gives ".", "/a.pdf" gives "/", "x/y/a.pdf" gives "x/y", and "x/" gives "x".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

Result<QList<QByteArray>> planTargets(const Invocation& invocation)
{
    QList<QByteArray> targets;
    QHash<QByteArray, QByteArray> inputByName; // within one output folder
    for (const QByteArray& input : invocation.inputs) {
        // With -o every input maps to the one output, so the name checks below are skipped and
        // only the identity check applies.
        if (invocation.output) {
            targets.append(*invocation.output);
            continue;
        }
        const QByteArray name = fileNameOf(input);
        if (name.isEmpty() || name == "." || name == "..")
            return usageError(QStringLiteral("„%1“ ist kein Dateiname.").arg(displayPath(input)));
        // "a/r.pdf" and "b/r.pdf" would both become "out/r.pdf", so the call is refused before any
        // file is written.
        if (const auto other = inputByName.constFind(name); other != inputByName.cend())
            return usageError(QStringLiteral("„%1“ und „%2“ ergäben beide „%3“; nichts geschrieben.")
                                  .arg(displayPath(*other), displayPath(input),
                                      displayPath(joined(*invocation.outputDirectory, name))));
        inputByName.insert(name, input);
        targets.append(joined(*invocation.outputDirectory, name));
    }

    // A copy can only overwrite an input that exists, so comparing the
    // identities of existing files finds every clash, whatever the spelling.
    QHash<FileIdentity, QByteArray> inputs;
    // Inputs that do not exist get no identity. That is harmless because a copy cannot overwrite a
    // file that is not there.
    for (const QByteArray& input : invocation.inputs)
        if (const auto id = identity(input))
            inputs.insert(*id, input);
    for (const QByteArray& target : targets) {
        // A target that does not exist yet cannot be any input, so only existing targets are
        // compared.
        const auto id = identity(target);
        if (!id)
            continue;
        if (const auto input = inputs.constFind(*id); input != inputs.cend())
            return usageError(QStringLiteral("Die Ausgabe „%1“ wäre die Eingabe „%2“ selbst; nichts geschrieben.")
                                  .arg(displayPath(target), displayPath(*input)));
    }
    return targets;
}

// Returns at once for an existing folder and fails with ENOTDIR when the name belongs to something
// else. Otherwise it creates the parents first, recursively.
Result<void> makeFolders(const QByteArray& folder)
{
    struct stat status { };
    if (::stat(folder.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return {};
        return Error(
            ErrorKind::folderNotCreated, QStringLiteral("„%1“ (%2)").arg(displayPath(folder), systemReason(ENOTDIR)));
    }
    const QByteArray parent = folderOf(folder);
    // The recursion stops at "/" (whose folderOf is itself) or at "." for relative paths. For
    // example, "a/b" first makes "a", then "a/b".
    if (parent != folder && parent != ".")
        if (Result<void> made = makeFolders(parent); !made)
            return made;
    // EEXIST is tolerated because the folder may have appeared between the stat and the mkdir.
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        return Error(
            ErrorKind::folderNotCreated, QStringLiteral("„%1“ (%2)").arg(displayPath(folder), systemReason(errno)));
    return {};
}

Result<QByteArray> readWholeFile(const QByteArray& path)
{
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return Error(ErrorKind::pdfUnreadable, systemReason(errno));
    struct stat status { };
    // Opening a folder read-only succeeds, so the fstat check turns that case into EISDIR. If
    // fstat fails, status stays zero and reading goes ahead.
    if (::fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode))
        return Error(ErrorKind::pdfUnreadable, systemReason(EISDIR));
    QByteArray bytes;
    // The size only sets the reservation. Reading continues until read returns 0, so a file that
    // turns out larger or smaller is still read whole.
    bytes.reserve(status.st_size > 0 ? qsizetype(status.st_size) : 0);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported as a failure.
            if (errno == EINTR)
                continue;
            return Error(ErrorKind::pdfUnreadable, systemReason(errno));
        }
        bytes.append(buffer, got);
    }
    return bytes;
}

bool pathExists(const QByteArray& path)
{
    struct stat status { };
    // lstat does not follow the link, so a dangling symbolic link still counts as existing.
    return ::lstat(path.constData(), &status) == 0;
}

Result<PDFExporter::ExportReport> writeStampedCopy(const PdfDocument& document, const StampPageMap& stamps,
    const QByteArray& target, bool noClobber, const PDFExporter::ExportOptions& options)
{
    // This early check gives a plain message. A file that appears after it is still caught by the
    // renaming below.
    if (noClobber && pathExists(target))
        return Error(
            ErrorKind::fileSystem, QStringLiteral("„%1“ gibt es schon; nicht ersetzt.").arg(displayPath(target)));
    // When replacing is allowed and Qt can name the target, the exporter writes the target
    // directly.
    if (!noClobber && qtCanName(target))
        return PDFExporter::save(document, stamps, QFile::decodeName(target), options);

    // The copy is written complete under a plain name in the target's folder,
    // reached through a handle on that folder, then takes its real name in
    // one step that also refuses to replace a file when asked not to.
    const QByteArray folder = folderOf(target);
    // The handle pins the folder, so the part file and the final name are both reached relative to
    // it by raw bytes.
    const Descriptor folderFd(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return Error(ErrorKind::couldNotCreateConsumer,
            QStringLiteral("„%1“ (%2)").arg(displayPath(folder), systemReason(errno)));
    static int serial = 0;
    const QByteArray partName
        = QByteArray(".markwell-stamp-") + QByteArray::number(::getpid()) + '-' + QByteArray::number(++serial) + ".pdf";
    // The exporter opens the part through the folder handle's /proc entry. The part's name is
    // plain ASCII, so Qt can hold the path whatever bytes the folder name contains.
    const QString part = QStringLiteral("/proc/self/fd/%1/").arg(folderFd.get()) + QString::fromLatin1(partName);
    const auto saved = PDFExporter::save(document, stamps, part, options);
    if (!saved)
        return saved.error();
    const QByteArray name = fileNameOf(target);
    // With RENAME_NOREPLACE the rename fails with EEXIST when the name is taken. With flags 0 it
    // replaces the target in one step.
    int renamed = ::renameat2(
        folderFd.get(), partName.constData(), folderFd.get(), name.constData(), noClobber ? RENAME_NOREPLACE : 0);
    // EINVAL here means the file system lacks the flag, so a hard link takes its place. Once the
    // link succeeds, the part name is removed and the copy stays under the target's name.
    if (renamed != 0 && noClobber && errno == EINVAL) {
        // A file system without that flag: a hard link fails on an existing name as well.
        renamed = ::linkat(folderFd.get(), partName.constData(), folderFd.get(), name.constData(), 0);
        if (renamed == 0)
            ::unlinkat(folderFd.get(), partName.constData(), 0);
    }
    if (renamed != 0) {
        // errno is saved before unlinkat can change it, so the reported reason is the rename's
        // own.
        const int error = errno;
        ::unlinkat(folderFd.get(), partName.constData(), 0);
        if (error == EEXIST)
            return Error(
                ErrorKind::fileSystem, QStringLiteral("„%1“ gibt es schon; nicht ersetzt.").arg(displayPath(target)));
        return Error(ErrorKind::couldNotWriteFile, systemReason(error));
    }
    return saved.value();
}

} // namespace markwell
