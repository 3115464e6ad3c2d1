// SPDX-License-Identifier: GPL-3.0-or-later
// Signature detection reads qpdf's parse the exporter writes from; the
// check of a written copy asks poppler, a second reader that verifies the
// signed digests itself, in a process of its own (markwell-signatures).
#include "platform/PdfSignatures.h"

#include "platform/PdfDocument.h"
#include "platform/PdfDocumentImpl.h"

#include "platform/WorkerProcess.h"
#include "render/RenderChannel.h"
#include "render/SignatureReport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>

namespace markwell {

namespace {

// Field types are inherited from the parent field.
bool isSignatureField(QPDFObjectHandle field)
{
    for (int depth = 0; depth < 32 && field.isDictionary(); ++depth) {
        QPDFObjectHandle type = field.getKey("/FT");
        if (type.isName())
            return type.getName() == "/Sig";
        field = field.getKey("/Parent");
    }
    return false;
}

void countSignatures(QPDFObjectHandle field, std::set<QPDFObjGen>& seen, int depth, int& count)
{
    if (!field.isDictionary() || depth > 32 || (field.isIndirect() && !seen.insert(field.getObjGen()).second))
        return;
    if (isSignatureField(field) && field.getKey("/V").isDictionary())
        ++count;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray())
        for (const QPDFObjectHandle& kid : kids.aitems())
            countSignatures(kid, seen, depth + 1, count);
}

// The DocMDP permission of the certification signature; a transform
// without /P means 2.
int certificationLevel(QPDFObjectHandle root)
{
    QPDFObjectHandle signature = root.getKey("/Perms").getKey("/DocMDP");
    if (!signature.isDictionary())
        return 0;
    QPDFObjectHandle references = signature.getKey("/Reference");
    if (references.isArray()) {
        for (QPDFObjectHandle reference : references.aitems()) {
            if (!reference.isDictionary() || !reference.getKey("/TransformMethod").isNameAndEquals("/DocMDP"))
                continue;
            QPDFObjectHandle level = reference.getKey("/TransformParams").getKey("/P");
            if (level.isInteger() && level.getIntValue() >= 1 && level.getIntValue() <= 3)
                return int(level.getIntValue());
            return 2;
        }
    }
    return 2;
}

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A copy of `fd` at or above `lowest`, close-on-exec, so that the child's
// own descriptor numbers cannot clash with it.
int duplicateAbove(int fd, int lowest)
{
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
}

// Waits for `pid` to end, ending it at `deadline`. Returns its wait
// status, or -1 when it could not be waited for.
int waitForWorker(pid_t pid, const QDeadlineTimer& deadline)
{
    // Without a pidfd (an old kernel) the wait blocks: the worker closed
    // its report, so it is on its way out.
    const Descriptor exited(int(::syscall(SYS_pidfd_open, pid, 0)));
    if (exited.isValid()) {
        for (;;) {
            pollfd p { exited.get(), POLLIN, 0 };
            const int r = ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                ::kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r == pid ? status : -1;
}

// Validates the signatures of each prefix of `file` of one of `lengths`
// bytes in the check program. Any failure of that program (not there,
// crashed, stalled, an unreadable report) is copyFailedCheck with a reason.
Result<QList<QList<PdfSignatureInfo>>> validateSignatures(
    const QByteArray& file, const QList<qsizetype>& lengths, const SignatureValidator& validator)
{
    const auto failed = [](const QString& reason) { return Error(ErrorKind::copyFailedCheck, reason); };
    const QString brokeOff = QStringLiteral("die Prüfung der Signaturen brach ab.");
    const QString program = validator.program.isEmpty() ? render::signatureCheckProgram() : validator.program;
    if (program.isEmpty())
        return failed(QStringLiteral("die Signaturen lassen sich nicht prüfen, markwell-signatures fehlt."));

    // The child's descriptors 0 and 3 are filled from copies above them.
    constexpr int kAboveChildDescriptors = 10;
    const Descriptor written(render::makeSharedFile("markwell-signed", file.constData(), size_t(file.size())));
    // The worker gets the bytes read-only.
    const Descriptor input(written.isValid()
            ? ::open(QByteArray("/proc/self/fd/" + QByteArray::number(written.get())).constData(), O_RDONLY | O_CLOEXEC)
            : -1);
    const Descriptor childInput(duplicateAbove(input.get(), kAboveChildDescriptors));
    int pipeEnds[2];
    if (!childInput.isValid() || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return failed(brokeOff);
    const Descriptor reportRead(pipeEnds[0]);
    Descriptor reportWrite(pipeEnds[1]);
    Descriptor childReport(duplicateAbove(reportWrite.get(), kAboveChildDescriptors));
    reportWrite.reset();
    if (!childReport.isValid())
        return failed(brokeOff);

    QList<QByteArray> arguments { QFile::encodeName(program), render::kCheckSignaturesOption };
    for (const qsizetype length : lengths)
        arguments.append(QByteArray::number(length));
    const pid_t pid = render::spawnWorker(std::move(arguments),
        { { childInput.get(), render::kSignatureFileFd }, { childReport.get(), render::kSignatureReportFd } });
    if (pid < 0)
        return failed(QStringLiteral("die Signaturen lassen sich nicht prüfen, markwell-signatures startet nicht."));
    // Only the child holds the write end now, so its end is the report's.
    childReport.reset();

    const QDeadlineTimer deadline(validator.timeoutMs);
    // Far more than any report of real signatures.
    constexpr qsizetype kLargestReport = 16 << 20;
    QByteArray report;
    bool whole = false;
    for (;;) {
        pollfd p { reportRead.get(), POLLIN, 0 };
        const int ready = ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[65536];
        const ssize_t n = ::read(reportRead.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        report.append(chunk, n);
        if (report.size() > kLargestReport)
            break;
    }
    if (!whole)
        ::kill(pid, SIGKILL);
    const int status = waitForWorker(pid, deadline);
    const bool clean = whole && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean && deadline.hasExpired())
        return failed(QStringLiteral("die Prüfung der Signaturen kam zu keinem Ende."));
    if (!clean)
        return failed(brokeOff);
    const std::optional<render::SignatureReport> decoded = render::decodeSignatureReport(report);
    if (!decoded || decoded->size() != lengths.size())
        return failed(brokeOff);

    QList<QList<PdfSignatureInfo>> documents;
    for (const QList<render::SignatureFinding>& findings : *decoded) {
        QList<PdfSignatureInfo> infos;
        for (const render::SignatureFinding& finding : findings) {
            PdfSignatureInfo info;
            info.field = finding.field;
            info.signer = finding.signer;
            if (finding.signingTime > 0)
                info.signingTime = QDateTime::fromSecsSinceEpoch(finding.signingTime);
            info.intact = finding.intact;
            infos.append(info);
        }
        documents.append(infos);
    }
    return documents;
}

} // namespace

PdfSignatureState signatureState(const PdfDocument& document)
{
    PdfSignatureState state;
    try {
        QPDF& pdf = *document.impl().qpdf;
        QPDFObjectHandle root = pdf.getRoot();
        std::set<QPDFObjGen> seen;
        QPDFObjectHandle fields = root.getKey("/AcroForm").getKey("/Fields");
        if (fields.isArray())
            for (const QPDFObjectHandle& field : fields.aitems())
                countSignatures(field, seen, 0, state.signatures);
        state.certificationLevel = certificationLevel(root);
        state.encrypted = pdf.isEncrypted();
    } catch (const std::exception&) {
    }
    return state;
}

QList<PdfSignatureInfo> checkSignatures(const QByteArray& bytes, const SignatureValidator& validator)
{
    // A signer fills in the byte range after writing, so it stands in the
    // file's plain bytes; a file without one is not handed to the
    // validator at all.
    if (!bytes.contains("/ByteRange"))
        return {};
    const Result<QList<QList<PdfSignatureInfo>>> found = validateSignatures(bytes, { bytes.size() }, validator);
    return found ? found.value().value(0) : QList<PdfSignatureInfo>();
}

Result<void> checkSignaturesKept(
    const QByteArray& source, const QByteArray& copy, int* intactKept, const SignatureValidator& validator)
{
    if (intactKept)
        *intactKept = 0;
    if (!copy.startsWith(source))
        return Error(ErrorKind::copyFailedCheck, QStringLiteral("die signierten Bytes der Quelle wären verändert."));
    if (!source.contains("/ByteRange"))
        return {};
    // The source is the copy's beginning: one look at the copy's bytes
    // validates both.
    const Result<QList<QList<PdfSignatureInfo>>> found
        = validateSignatures(copy, { copy.size(), source.size() }, validator);
    if (!found)
        return found.error();
    QMap<QString, int> intactInCopy;
    for (const PdfSignatureInfo& info : found.value().at(0))
        if (info.intact)
            ++intactInCopy[info.field];
    int kept = 0;
    for (const PdfSignatureInfo& info : found.value().at(1)) {
        if (!info.intact)
            continue;
        if (intactInCopy.value(info.field) <= 0)
            return Error(ErrorKind::copyFailedCheck,
                QStringLiteral("die Signatur „%1“ wäre nicht mehr gültig.").arg(info.field));
        --intactInCopy[info.field];
        ++kept;
    }
    if (intactKept)
        *intactKept = kept;
    return {};
}

} // namespace markwell
