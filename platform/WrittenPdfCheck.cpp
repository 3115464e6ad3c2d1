// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a written copy back with qpdf: structure and page count only.
#include "platform/WrittenPdfCheck.h"

#include "platform/PdfDocumentImpl.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFile>
#include <QFileDevice>

#include <exception>

#include <sys/mman.h>
#include <sys/stat.h>

namespace markwell {

namespace {

// A read-only view of a whole open file; empty when it cannot be mapped.
class MappedFile {
public:
    explicit MappedFile(int fd)
    {
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size <= 0)
            return;
        void* data = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
            return;
        m_data = data;
        m_size = size_t(info.st_size);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(m_data, m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* data() const { return static_cast<const char*>(m_data); }
    size_t size() const { return m_size; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace

std::optional<QString> checkWrittenPdf(QFileDevice& file, qint64 expectedPages)
{
    // QSaveFile's temporary file is open for reading too; where a device is
    // write-only, the same file is opened again through its descriptor.
    std::optional<MappedFile> mapped(std::in_place, file.handle());
    QFile again(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
    if (!mapped->data() && again.open(QIODevice::ReadOnly))
        mapped.emplace(again.handle());
    return checkWrittenPdf(mapped->data(), mapped->size(), expectedPages);
}

std::optional<QString> checkWrittenPdf(const char* data, size_t size, qint64 expectedPages)
{
    const QString unreadable = QStringLiteral("sie lässt sich nicht als PDF öffnen.");
    if (!data || size == 0)
        return unreadable;
    qint64 pages = -1;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile("written copy", data, size);
        if (!pdf.getRoot().getKey("/Pages").isDictionary())
            return unreadable;
        pages = qint64(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return unreadable;
    }
    if (pages != expectedPages)
        return QStringLiteral("sie hat %1 statt %2 Seiten.").arg(pages).arg(expectedPages);
    return std::nullopt;
}

} // namespace markwell
