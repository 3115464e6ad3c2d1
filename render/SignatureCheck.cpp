// SPDX-License-Identifier: GPL-3.0-or-later
// Signature validation in a process of its own: poppler reads the mapped
// file, so a document that crashes or stalls it takes only this process.
#include "render/SignatureCheck.h"

#include "render/SignatureReport.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QByteArray>
#include <QDateTime>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace markwell::render {

namespace {

// Validation needs the document once and a hash over its bytes; a file
// that makes poppler take more than this much beyond the mapped file is
// taken as hostile.
constexpr qint64 kMemoryBeyondFile = qint64(2) << 30;

QList<SignatureFinding> findSignatures(const QByteArray& bytes)
{
    QList<SignatureFinding> findings;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        return findings;
    for (const std::unique_ptr<Poppler::FormFieldSignature>& field : document->signatures()) {
        if (field->signatureType() == Poppler::FormFieldSignature::UnsignedSignature)
            continue;
        // Trust in the certificate is the recipient's matter; what a copy
        // can break is the digest over the signed bytes.
        const Poppler::SignatureValidationInfo validation = field->validate(0, QDateTime::currentDateTimeUtc());
        findings.append(SignatureFinding { .field = field->fullyQualifiedName(),
            .signer = validation.signerName(),
            .signingTime = qint64(validation.signingTime()),
            .intact = validation.signatureStatus() == Poppler::SignatureValidationInfo::SignatureValid });
    }
    return findings;
}

// Bounds the address space to what is in use now (the mapped file
// included) plus kMemoryBeyondFile.
void boundMemory()
{
#if !defined(__SANITIZE_ADDRESS__) // AddressSanitizer reserves terabytes of address space up front
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return;
    long pages = 0;
    const bool read = std::fscanf(statm, "%ld", &pages) == 1;
    std::fclose(statm);
    if (!read || pages <= 0)
        return;
    const rlim_t bound = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(kMemoryBeyondFile);
    const rlimit limit { bound, bound };
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

int runSignatureCheck(int file, int report, const QList<qint64>& lengths)
{
    struct stat info { };
    if (::fstat(file, &info) != 0 || info.st_size <= 0)
        return 1;
    const qint64 size = info.st_size;
    for (const qint64 length : lengths)
        if (length <= 0 || length > size)
            return 1;
    void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, file, 0);
    if (mapped == MAP_FAILED)
        return 1;
    boundMemory();
    SignatureReport found;
    for (const qint64 length : lengths)
        found.append(findSignatures(QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(length))));
    return writeAll(report, encodeSignatureReport(found)) ? 0 : 1;
}

} // namespace markwell::render
