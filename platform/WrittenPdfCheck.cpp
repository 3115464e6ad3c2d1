// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a written copy back with qpdf: structure and page count only.
#include "platform/WrittenPdfCheck.h"

#include "platform/PdfDocumentImpl.h"
#include "platform/PlainObjects.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QFile>
#include <QFileDevice>

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// Text prefix and suffix tests of our own: files that see qpdf's headers
// are also checked as C++17.
bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Whether a page dictionary's text has exactly one /Contents array and it
// ends with object `lastContent`, as the new revision writes it.
bool contentsEndWith(std::string_view text, int lastContent)
{
    const std::string_view key = "/Contents [";
    const size_t contents = text.find(key);
    if (contents == std::string_view::npos || text.find(key, contents + 1) != std::string_view::npos)
        return false;
    text.remove_prefix(contents + key.size());
    const size_t close = text.find(']');
    if (close == std::string_view::npos)
        return false;
    text = text.substr(0, close);
    const std::string last = std::to_string(lastContent) + " 0 R";
    return endsWith(text, last) && (text.size() == last.size() || text[text.size() - last.size() - 1] == ' ');
}

// Whether the bytes at `offset` are page object `page` ending its
// contents with `lastContent`. qpdf's parse of a page costs as much as a
// whole page's stamping; where this reading is not sure, qpdf decides.
bool writtenPageEndsWith(std::string_view text, qint64 offset, int page, int lastContent)
{
    if (offset < 0 || size_t(offset) >= text.size())
        return false;
    text.remove_prefix(size_t(offset));
    if (!startsWith(text, std::to_string(page) + " 0 obj"))
        return false;
    return contentsEndWith(text.substr(0, text.find("endobj")), lastContent);
}

// An object stream's objects as text, by index; empty when it does not
// read as the new revision writes them.
class ObjectStreamText {
public:
    ObjectStreamText(QPDF& pdf, int number)
    {
        QPDFObjectHandle stream = pdf.getObjectByID(number, 0);
        if (!stream.isStream())
            return;
        QPDFObjectHandle dict = stream.getDict();
        QPDFObjectHandle count = dict.getKey("/N");
        QPDFObjectHandle first = dict.getKey("/First");
        if (!dict.getKey("/Type").isNameAndEquals("/ObjStm") || !count.isInteger() || !first.isInteger())
            return;
        const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        m_data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        const auto start = size_t(std::max<long long>(0, first.getIntValue()));
        if (start > m_data.size())
            return;
        const char* at = m_data.data();
        const char* end = m_data.data() + start;
        for (long long i = 0; i < count.getIntValue(); ++i) {
            int number = 0;
            size_t offset = 0;
            const auto read = std::from_chars(at, end, number);
            if (read.ec != std::errc() || read.ptr >= end || *read.ptr != ' ')
                return;
            const auto second = std::from_chars(read.ptr + 1, end, offset);
            if (second.ec != std::errc() || offset > m_data.size() - start)
                return;
            m_objects.emplace_back(number, start + offset);
            at = second.ptr < end ? second.ptr + 1 : end;
        }
    }

    // The text of the object at `index` if it is object `number`.
    std::optional<std::string_view> object(int index, int number) const
    {
        if (index < 0 || size_t(index) >= m_objects.size() || m_objects[size_t(index)].first != number)
            return std::nullopt;
        const size_t from = m_objects[size_t(index)].second;
        const size_t to = size_t(index) + 1 < m_objects.size() ? m_objects[size_t(index) + 1].second : m_data.size();
        if (to < from)
            return std::nullopt;
        return std::string_view(m_data).substr(from, to - from);
    }

private:
    std::string m_data;
    std::vector<std::pair<int, size_t>> m_objects;
};

// The /Count of page tree node `tree` when the node is a plain dictionary
// of a page tree (/Type /Pages) with an integer count.
std::optional<qint64> treeCount(QPDF& pdf, const char* data, size_t size, QPDFObjGen tree)
{
    const QByteArray bytes = QByteArray::fromRawData(data, qsizetype(size));
    const PlainObjects plain(pdf, bytes);
    const std::optional<std::vector<PlainObjects::Entry>> entries = plain.entries(tree);
    if (!entries)
        return std::nullopt;
    std::optional<qint64> count;
    bool typed = false;
    for (const PlainObjects::Entry& entry : *entries) {
        if (entry.key == "/Type")
            typed = entry.value == "/Pages";
        if (entry.key != "/Count")
            continue;
        qint64 value = 0;
        const auto read = std::from_chars(entry.value.data(), entry.value.data() + entry.value.size(), value);
        if (read.ec == std::errc() && read.ptr == entry.value.data() + entry.value.size())
            count = value;
    }
    return typed ? count : std::nullopt;
}

} // namespace

Result<void> checkWrittenPdf(QFileDevice& file, const WrittenPdfExpectations& expected)
{
    // QSaveFile's temporary file is open for reading too; where a device is
    // write-only, the same file is opened again through its descriptor.
    std::optional<MappedFile> mapped(std::in_place, file.handle());
    QFile again(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
    if (!mapped->data() && again.open(QIODevice::ReadOnly))
        mapped.emplace(again.handle());
    return checkWrittenPdf(mapped->data(), mapped->size(), expected);
}

Result<void> checkWrittenPdf(QFileDevice& file, qint64 expectedPages)
{
    WrittenPdfExpectations expected;
    expected.pages = expectedPages;
    return checkWrittenPdf(file, expected);
}

Result<void> checkWrittenPdf(const char* data, size_t size, const WrittenPdfExpectations& expected)
{
    const QString unreadable = QStringLiteral("sie lässt sich nicht als PDF öffnen.");
    const QString lost = QStringLiteral("%1 fehlt darin.");
    const auto broken = [](const QString& what) { return Error(ErrorKind::copyFailedCheck, what); };
    if (!data || size == 0)
        return broken(unreadable);
    qint64 pages = -1;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        const QByteArray password = expected.password.toUtf8();
        pdf.processMemoryFile("written copy", data, size, password.isEmpty() ? nullptr : password.constData());
        QPDFObjectHandle trailer = pdf.getTrailer();
        if (!trailer.getKey("/Size").isInteger())
            return broken(unreadable);
        if (expected.previousCrossReference >= 0
            && trailer.getKey("/Prev").getIntValue() != expected.previousCrossReference)
            return broken(unreadable);
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle tree = root.getKey("/Pages");
        // The tree's own count: the copy never changes the tree, and the
        // source's was checked against its pages when it was opened. Read
        // from the text where it is plain: qpdf would make a handle for
        // every kid.
        const std::optional<qint64> plainCount
            = tree.isIndirect() ? treeCount(pdf, data, size, tree.getObjGen()) : std::nullopt;
        if (plainCount) {
            pages = *plainCount;
        } else {
            if (!tree.isDictionary())
                return broken(unreadable);
            QPDFObjectHandle count = tree.getKey("/Count");
            pages = count.isInteger() ? count.getIntValue() : -1;
        }
        qint64 links = 0;
        const std::map<QPDFObjGen, QPDFXRefEntry> crossReference
            = expected.stampedPages.size() > 1 ? pdf.getXRefTable() : std::map<QPDFObjGen, QPDFXRefEntry>();
        const std::string_view text(data, size);
        std::set<int> drawings;
        std::map<int, ObjectStreamText> objectStreams;
        for (qsizetype n = 0; n < expected.stampedPages.size(); ++n) {
            const auto& stamped = expected.stampedPages[n];
            const bool edge = n == 0 || n == expected.stampedPages.size() - 1;
            const auto entry = stamped.links == 0 && crossReference.size() > 0
                ? crossReference.find(QPDFObjGen(stamped.page, 0))
                : crossReference.end();
            if (entry != crossReference.end() && entry->second.getType() == 2) {
                // In an object stream, which qpdf would read whole for one
                // page: read here, each drawing stream once through qpdf.
                const int streamNumber = entry->second.getObjStreamNumber();
                auto stream = objectStreams.find(streamNumber);
                if (stream == objectStreams.end())
                    stream = objectStreams.try_emplace(streamNumber, pdf, streamNumber).first;
                const std::optional<std::string_view> body
                    = stream->second.object(entry->second.getObjStreamIndex(), stamped.page);
                if (body && contentsEndWith(*body, stamped.lastContent)
                    && (drawings.count(stamped.lastContent)
                        || (pdf.getObjectByID(stamped.lastContent, 0).isStream()
                            && drawings.insert(stamped.lastContent).second)))
                    continue;
            } else if (!edge && entry != crossReference.end() && drawings.count(stamped.lastContent)
                && entry->second.getType() == 1
                && writtenPageEndsWith(text, entry->second.getOffset(), stamped.page, stamped.lastContent)) {
                continue;
            }
            QPDFObjectHandle page = pdf.getObjectByID(stamped.page, 0);
            QPDFObjectHandle contents = page.getKey("/Contents");
            const int last = contents.isArray() && contents.getArrayNItems() > 0
                ? contents.getArrayItem(contents.getArrayNItems() - 1).getObjectID()
                : -1;
            if (last != stamped.lastContent || !contents.getArrayItem(contents.getArrayNItems() - 1).isStream())
                return broken(QStringLiteral("ein Stempel fehlt auf einer Seite."));
            drawings.insert(last);
            for (QPDFObjectHandle annotation : page.getKey("/Annots").aitems())
                if (annotation.getKey("/Subtype").isNameAndEquals("/Link"))
                    ++links;
        }
        if (expected.outline && !root.getKey("/Outlines").isDictionary())
            return broken(lost.arg(QStringLiteral("das Inhaltsverzeichnis")));
        if (expected.embeddedFiles && !root.getKey("/Names").getKey("/EmbeddedFiles").isDictionary())
            return broken(lost.arg(QStringLiteral("eine angehängte Datei")));
        if (links < expected.links)
            return broken(lost.arg(QStringLiteral("ein Verweis")));
    } catch (const std::exception&) {
        return broken(unreadable);
    }
    if (pages != expected.pages)
        return broken(QStringLiteral("sie hat %1 statt %2 Seiten.").arg(pages).arg(expected.pages));
    return {};
}

} // namespace markwell
