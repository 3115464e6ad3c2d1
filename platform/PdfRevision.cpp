// SPDX-License-Identifier: GPL-3.0-or-later
// qpdf reads and repairs but has no incremental writer; this one writes
// objects with qpdf's own text forms and lays out the section itself.
#include "platform/PdfRevision.h"

#include "platform/IoError.h"

#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QUtil.hh>

#include <QCryptographicHash>
#include <QDateTime>
#include <QIODevice>

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

namespace markwell {

namespace {

// Keys that describe a cross-reference section rather than the document.
const std::set<std::string> sectionKeys { "/Prev", "/XRefStm", "/Size", "/ID", "/Type", "/W", "/Index", "/Filter",
    "/DecodeParms", "/Length", "/DL" };

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The offset after the last "startxref", or -1.
qint64 lastStartXref(const QByteArray& bytes)
{
    // The last "startxref" in the file belongs to the newest revision, which is the one the new
    // section must point back to.
    const qsizetype at = bytes.lastIndexOf("startxref");
    if (at < 0)
        return -1;
    // Skips the nine letters of "startxref" and then any whitespace before the number.
    qsizetype i = at + 9;
    while (i < bytes.size() && isSpace(bytes[i]))
        ++i;
    qint64 value = 0;
    const qsizetype digits = i;
    // Reads at most 18 digits, so the value cannot overflow a qint64; "startxref\n1234" gives
    // 1234.
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - digits < 18)
        value = value * 10 + (bytes[i++] - '0');
    // No digits, or an offset at or past the end of the file, counts as not found.
    return i > digits && value < bytes.size() ? value : -1;
}

std::string hexString(const std::string& data)
{
    // The hex form can hold encrypted bytes of any value without escaping.
    return "<" + QUtil::hex_encode(data) + ">";
}

void appendNumber(std::string& out, long long value)
{
    out += std::to_string(value);
}

// zlib's format, as the Flate filter reads it.
std::string zlibCompressed(std::string_view data)
{
    struct Deleter {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    const std::unique_ptr<libdeflate_compressor, Deleter> compressor(libdeflate_alloc_compressor(6));
    if (!compressor)
        throw std::bad_alloc();
    // Sized to the library's worst-case bound, then shrunk to the length actually produced.
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), data.size()), '\0');
    out.resize(libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(), out.size()));
    return out;
}

// "1.4" or "/1.4" as a number to compare: major * 100 + minor.
int versionNumber(std::string text)
{
    if (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size())
        return 0;
    try {
        return std::stoi(text.substr(0, dot)) * 100 + std::stoi(text.substr(dot + 1));
    } catch (const std::exception&) {
        return 0;
    }
}

// Objects per object stream: a viewer inflates a whole one to reach any
// of its objects.
constexpr size_t objectsPerStream = 200;

// Where the new revision puts an object: 1 = at an offset (field 2) with a
// generation (field 3), 2 = in object stream field 2 at index field 3.
struct Entry {
    // The object's kind in the cross-reference stream: 1 for an object at a byte offset, 2 for one
    // inside an object stream.
    int type = 1;
    qint64 field2 = 0;
    int field3 = 0;
};

} // namespace

PdfRevision::PdfRevision(QPDF& pdf, const QByteArray& base, bool compact)
    : m_pdf(pdf)
    , m_base(base)
{
    // Offset of the newest cross-reference section, which becomes the new section's /Prev.
    m_prev = lastStartXref(base);
    if (m_prev < 0)
        throw std::runtime_error("no cross-reference section to append to");
    qsizetype at = qsizetype(m_prev);
    while (at < base.size() && isSpace(base[at]))
        ++at;
    // Any section that does not start with the "xref" keyword is taken to be a cross-reference
    // stream, and the new section follows the same kind.
    m_streamXref = !base.mid(at, 4).startsWith("xref");

    QPDFObjectHandle size = pdf.getTrailer().getKey("/Size");
    // /Size is the first unused number, but never below 1.
    m_nextNumber = size.isInteger() ? int(std::max<long long>(1, size.getIntValue())) : 1;
    // The numbers in the xref table can reach beyond /Size, so the highest of them also sets the
    // next free number.
    for (const auto& entry : pdf.getXRefTable())
        m_nextNumber = std::max(m_nextNumber, entry.first.getObj() + 1);

    int P = 0;
    QPDF::encryption_method_e file = QPDF::e_none;
    // Fills R, V and the string and stream methods from the file's encryption dictionary.
    if (pdf.isEncrypted(m_crypt.R, P, m_crypt.V, m_crypt.streams, m_crypt.strings, file)) {
        // qpdf names the methods only where crypt filters do (V 4 and up).
        if (m_crypt.V < 4)
            m_crypt.streams = m_crypt.strings = QPDF::e_rc4;
        if (m_crypt.streams == QPDF::e_unknown || m_crypt.strings == QPDF::e_unknown)
            throw std::runtime_error("unknown encryption method");
        m_crypt.active = true;
        m_crypt.key = pdf.getEncryptionKey();
    }
    // Compact output is turned off for encrypted files.
    m_compact = compact && !m_crypt.active;
    // The catalog and the indirect /Info are kept out of object streams by fitsObjectStream().
    m_rootId = pdf.getRoot().getObjGen();
    if (QPDFObjectHandle info = pdf.getTrailer().getKey("/Info"); info.isIndirect())
        m_infoId = info.getObjGen();
}

QPDFObjGen PdfRevision::newObject()
{
    // Every new object has generation 0.
    return QPDFObjGen(m_nextNumber++, 0);
}

QPDFObjectHandle PdfRevision::reference(QPDFObjGen id)
{
    // The "N G R" text is held as an operator token, and serialiseInto() writes it out as it is.
    return QPDFObjectHandle::newOperator(std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) + " R");
}

void PdfRevision::setObject(QPDFObjGen id, const QPDFObjectHandle& value)
{
    // The owner id selects each string's encryption key. Setting an object again replaces its body
    // and clears any earlier stream mark.
    m_objects[id] = serialise(value, id);
    m_streams.erase(id);
    // The handle is kept so that write() can raise the version on the latest catalog instead of
    // the parsed one.
    if (m_compact && id == m_rootId)
        m_root = value;
}

void PdfRevision::setObjectText(QPDFObjGen id, std::string text)
{
    if (m_crypt.active)
        throw std::logic_error("text written as is would not be encrypted");
    if (id == m_rootId)
        throw std::logic_error("the catalog may need its version raised");
    m_objects[id] = std::move(text);
    m_streams.erase(id);
}

void PdfRevision::setStream(QPDFObjGen id, QPDFObjectHandle dict, std::string data)
{
    // Encrypted before /Length is measured, so the length counts the stored bytes, AES IV and
    // padding included.
    if (m_crypt.active)
        data = encrypted(data, id, m_crypt.streams);
    // A copy, so the caller's dictionary does not get a /Length.
    QPDFObjectHandle withLength = dict.shallowCopy();
    withLength.replaceKey("/Length", QPDFObjectHandle::newInteger(qint64(data.size())));
    std::string body = serialise(withLength, id);
    body += "\nstream\n";
    body += data;
    body += "\nendstream";
    m_objects[id] = std::move(body);
    // The mark keeps the stream out of object streams.
    m_streams.insert(id);
}

// Only generation-0 objects qualify, because an object-stream entry has no room for a generation.
bool PdfRevision::fitsObjectStream(QPDFObjGen id) const
{
    // Readers go to the catalog and /Info first: each on its own spares
    // them inflating and reading a whole object stream for it.
    return id.getGen() == 0 && !m_streams.count(id) && id != m_rootId && id != m_infoId;
}

bool PdfRevision::isBelowVersion15() const
{
    QPDFObjectHandle stated = m_pdf.getRoot().getKey("/Version");
    const int catalog = stated.isName() ? versionNumber(stated.getName()) : 0;
    // Takes the higher of the header version and the catalog's /Version. A 1.4 header with /1.6
    // gives 106, which is not below 105, so no raise is needed.
    return std::max(versionNumber(m_pdf.getPDFVersion()), catalog) < 105;
}

void PdfRevision::setTrailerKey(const std::string& key, const QPDFObjectHandle& value)
{
    m_trailerChanges[key] = value;
}

std::string PdfRevision::serialise(const QPDFObjectHandle& value, QPDFObjGen owner) const
{
    std::string out;
    // top = true writes the value itself in full even when its handle is indirect.
    serialiseInto(out, value, owner, true);
    return out;
}

void PdfRevision::serialiseInto(std::string& out, QPDFObjectHandle value, QPDFObjGen owner, bool top) const
{
    // Below the top level, an indirect object is written only as a reference to it.
    if (!top && value.isIndirect()) {
        appendNumber(out, value.getObjectID());
        out += ' ';
        appendNumber(out, value.getGeneration());
        out += " R";
    } else if (value.isDictionary()) {
        out += "<<";
        for (auto [key, item] : value.getDictAsMap()) {
            // A direct null is left out, the same as an absent key.
            if (!item.isIndirect() && item.isNull())
                continue;
            out += ' ';
            out += QPDFObjectHandle::newName(key).unparse();
            out += ' ';
            serialiseInto(out, item, owner, false);
        }
        out += " >>";
    } else if (value.isArray()) {
        out += '[';
        bool first = true;
        for (const QPDFObjectHandle& item : value.aitems()) {
            if (!first)
                out += ' ';
            first = false;
            serialiseInto(out, item, owner, false);
        }
        out += ']';
    } else if (value.isString()) {
        // Owner 0 marks the trailer and the cross-reference dictionary, whose strings stay plain.
        if (m_crypt.active && owner.getObj() != 0)
            out += hexString(encrypted(value.getStringValue(), owner, m_crypt.strings));
        else
            out += value.unparseBinary();
    } else if (value.isOperator()) {
        out += value.getOperatorValue(); // reference()
    } else if (value.isStream()) {
        // Streams are always indirect; one reached directly is a caller's
        // mistake that would write an unreadable file.
        throw std::logic_error("a stream can only be referred to");
    } else {
        // Numbers, names, booleans and null use qpdf's own text form.
        out += value.unparse();
    }
}

std::string PdfRevision::encrypted(const std::string& data, QPDFObjGen owner, QPDF::encryption_method_e method) const
{
    if (!m_crypt.active || method == QPDF::e_none)
        return data;
    // The AES flag is given to compute_data_key together with V and R, and it also selects the
    // cipher below.
    const bool aes = method == QPDF::e_aes || method == QPDF::e_aesv3;
    const std::string key
        = QPDF::compute_data_key(m_crypt.key, owner.getObj(), owner.getGen(), aes, m_crypt.V, m_crypt.R);
    auto crypto = QPDFCryptoProvider::getImpl();
    const auto* keyData = reinterpret_cast<const unsigned char*>(key.data());
    if (!aes) {
        // Never in place: the gnutls provider does not support it.
        std::string out(data.size(), '\0');
        // The RC4 output has the same length as the input.
        crypto->RC4_init(keyData, int(key.size()));
        crypto->RC4_process(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
            reinterpret_cast<unsigned char*>(out.data()));
        crypto->RC4_finalize();
        return out;
    }
    // AES in CBC mode: a random IV first, then the data padded to whole
    // blocks with the pad length repeated (PKCS#5).
    constexpr size_t block = QPDFCryptoImpl::rijndael_buf_size;
    unsigned char iv[block];
    QUtil::initializeWithRandomBytes(iv, block);
    std::string padded = data;
    // Always adds 1 to 16 bytes, so a 32-byte input gains a whole block of sixteen bytes of value
    // 16.
    const size_t pad = block - padded.size() % block;
    padded.append(pad, char(pad));
    std::string out(reinterpret_cast<const char*>(iv), block);
    out.resize(block + padded.size());
    // Starts encryption in CBC mode, chained from the random IV.
    crypto->rijndael_init(true, keyData, key.size(), true, iv);
    // Each block is written after the IV, which occupies the first 16 bytes of the output.
    for (size_t at = 0; at < padded.size(); at += block)
        crypto->rijndael_process(reinterpret_cast<unsigned char*>(padded.data() + at),
            reinterpret_cast<unsigned char*>(out.data() + block + at));
    crypto->rijndael_finalize();
    return out;
}

Result<void> PdfRevision::write(QIODevice& out) const
{
    // With nothing changed, no new section is written and the output is the base alone.
    if (isEmpty()) {
        if (const Result<void> written = writeAll(out, m_base.constData(), m_base.size()); !written)
            return Error(ErrorKind::couldNotWriteFile, written.error().reason());
        return {};
    }
    std::string tail;
    const qint64 baseSize = m_base.size();
    // Makes sure the first "N G obj" starts on a new line. The recorded offsets include this byte
    // because they are measured from the tail.
    if (baseSize > 0 && m_base.back() != '\n' && m_base.back() != '\r')
        tail += '\n';

    // Object bodies to write; the catalog gets a version fit for the
    // compact form where its own is lower.
    std::map<QPDFObjGen, const std::string*> bodies;
    size_t packable = 0;
    for (const auto& [id, body] : m_objects) {
        bodies[id] = &body;
        packable += fitsObjectStream(id) ? 1 : 0;
    }
    // Packs objects only when at least compactFrom of them qualify.
    const bool compact = m_compact && packable >= compactFrom;
    std::string raisedRoot;
    if (compact && isBelowVersion15()) {
        // Starts from the last catalog passed to setObject(), or from the parsed one otherwise.
        QPDFObjectHandle root = m_root ? QPDFObjectHandle(*m_root).shallowCopy() : m_pdf.getRoot().shallowCopy();
        root.replaceKey("/Version", QPDFObjectHandle::newName("/1.5"));
        raisedRoot = serialise(root, m_rootId);
        // Only the local map points to the raised copy, which leaves m_objects untouched and lets
        // write() stay const and be repeated.
        bodies[m_rootId] = &raisedRoot;
    }

    std::map<int, Entry> entries; // by object number
    std::vector<std::pair<int, const std::string*>> packed;
    // Records the object's offset as the base size plus the tail written so far, before its text
    // is appended.
    const auto writeObject = [&](int number, int generation, std::string_view head, std::string_view body) {
        entries[number] = { 1, baseSize + qint64(tail.size()), generation };
        appendNumber(tail, number);
        tail += ' ';
        appendNumber(tail, generation);
        tail += " obj\n";
        tail += head;
        tail += body;
        tail += "\nendobj\n";
    };
    for (const auto& [id, body] : bodies) {
        if (compact && fitsObjectStream(id))
            packed.emplace_back(id.getObj(), body);
        else
            writeObject(id.getObj(), id.getGen(), {}, *body);
    }
    // A local counter, so object-stream numbers follow m_nextNumber without changing it.
    int nextNumber = m_nextNumber;
    // For example, 450 packed objects make three streams of 200, 200 and 50.
    for (size_t from = 0; from < packed.size(); from += objectsPerStream) {
        const size_t count = std::min(objectsPerStream, packed.size() - from);
        const int streamNumber = nextNumber++;
        std::string header;
        std::string objects;
        for (size_t i = 0; i < count; ++i) {
            const auto& [number, body] = packed[from + i];
            appendNumber(header, number);
            header += ' ';
            appendNumber(header, qint64(objects.size()));
            // Each header pair is an object number and that object's offset counted from the first
            // object, which /First points to.
            header += i + 1 < count ? ' ' : '\n';
            objects += *body;
            objects += '\n';
            // A type-2 entry holds the stream's number and the object's index inside it.
            entries[number] = { 2, streamNumber, int(i) };
        }
        const std::string data = zlibCompressed(header + objects);
        std::string dict = "<< /Type /ObjStm /N " + std::to_string(count) + " /First " + std::to_string(header.size())
            + " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n";
        dict += data;
        // The stream dictionary and data go in as the head, and "\nendstream" as the body.
        writeObject(streamNumber, 0, dict, "\nendstream");
    }

    // The trailer: the document's entries, then this section's own.
    QPDFObjectHandle trailer = QPDFObjectHandle::newDictionary();
    // Keeps the document's entries and drops those that describe the previous section.
    for (auto [key, value] : m_pdf.getTrailer().getDictAsMap())
        if (!sectionKeys.count(key))
            trailer.replaceKey(key, value);
    for (const auto& [key, value] : m_trailerChanges)
        trailer.replaceKey(key, value);
    // Type-2 entries can only be listed in a stream, so compact output always uses one.
    const bool streamXref = m_streamXref || compact;
    const int xrefNumber = nextNumber;
    // The stream form also lists its own object at xrefNumber, so /Size is one higher.
    const int size = streamXref ? xrefNumber + 1 : nextNumber;
    trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(size));
    trailer.replaceKey("/Prev", QPDFObjectHandle::newInteger(m_prev));
    // The first identifier names the document (and keys its encryption);
    // the second names this version of it.
    QCryptographicHash seed(QCryptographicHash::Md5);
    // The new identifier is an MD5 hash of the base size, the current time and every entry's
    // number and position.
    const std::array<qint64, 2> when { baseSize, QDateTime::currentMSecsSinceEpoch() };
    seed.addData(QByteArrayView(reinterpret_cast<const char*>(when.data()), sizeof when));
    for (const auto& [number, at] : entries) {
        const std::array<qint64, 2> entry { number, at.field2 };
        seed.addData(QByteArrayView(reinterpret_cast<const char*>(entry.data()), sizeof entry));
    }
    const QByteArray digest = seed.result();
    QPDFObjectHandle oldId = m_pdf.getTrailer().getKey("/ID");
    // An existing first identifier is kept, because the encryption key depends on it.
    QPDFObjectHandle first = oldId.isArray() && oldId.getArrayItem(0).isString()
        ? oldId.getArrayItem(0)
        : QPDFObjectHandle::newString(digest.toStdString());
    trailer.replaceKey("/ID",
        QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle> {
            QPDFObjectHandle::newString(first.getStringValue()), QPDFObjectHandle::newString(digest.toStdString()) }));

    // The section begins exactly where the tail ends at this point.
    const qint64 xrefOffset = baseSize + qint64(tail.size());
    if (streamXref) // the section's own object is listed in it too
        entries[xrefNumber] = { 1, xrefOffset, 0 };
    // Runs of consecutive numbers, each a subsection.
    std::vector<std::pair<int, int>> runs;
    // Entries 5, 6, 7 and 12 give the runs (5, 3) and (12, 1).
    for (const auto& [number, at] : entries) {
        if (!runs.empty() && runs.back().first + runs.back().second == number)
            ++runs.back().second;
        else
            runs.push_back({ number, 1 });
    }
    if (!streamXref) {
        tail += "xref\n";
        auto entry = entries.begin();
        for (const auto& [start, count] : runs) {
            appendNumber(tail, start);
            tail += ' ';
            appendNumber(tail, count);
            tail += '\n';
            // The map is sorted, so the iterator walks the entries in the same order as the runs.
            for (int i = 0; i < count; ++i, ++entry) {
                char line[21];
                // Each line is exactly 20 bytes: a 10-digit offset, a 5-digit generation, "n" and
                // CRLF. The 21st byte in the buffer holds snprintf's terminating zero.
                std::snprintf(line, sizeof line, "%010lld %05d n\r\n", static_cast<long long>(entry->second.field2),
                    entry->second.field3);
                tail.append(line, 20);
            }
        }
        tail += "trailer\n";
        tail += serialise(trailer, QPDFObjGen());
        tail += '\n';
    } else {
        qint64 largest = 0;
        for (const auto& [number, at] : entries)
            largest = std::max(largest, at.field2);
        int offsetBytes = 1;
        // The offset width is the fewest bytes that hold the largest offset; 70000 (0x11170) needs
        // 3.
        while (offsetBytes < 8 && (largest >> (8 * offsetBytes)) != 0)
            ++offsetBytes;
        // One byte for the type, the offset bytes, and two bytes for the generation or index.
        const int columns = 1 + offsetBytes + 2;
        std::string data;
        data.reserve(entries.size() * size_t(columns + 1));
        std::string row(size_t(columns), '\0');
        std::string above(size_t(columns), '\0');
        for (const auto& [number, at] : entries) {
            row[0] = char(at.type);
            for (int b = 0; b < offsetBytes; ++b)
                row[1 + size_t(b)] = char((at.field2 >> (8 * (offsetBytes - 1 - b))) & 0xff);
            row[size_t(columns - 2)] = char((at.field3 >> 8) & 0xff);
            row[size_t(columns - 1)] = char(at.field3 & 0xff);
            if (compact) {
                // PNG's "up" predictor: rows differ little from the one
                // above, which compresses well.
                data += char(2);
                for (size_t i = 0; i < row.size(); ++i)
                    data += char(uchar(row[i]) - uchar(above[i]));
                above = row;
            } else {
                data += row;
            }
        }
        if (compact) {
            data = zlibCompressed(data);
            trailer.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
            QPDFObjectHandle parameters = QPDFObjectHandle::newDictionary();
            parameters.replaceKey("/Predictor", QPDFObjectHandle::newInteger(12));
            parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(columns));
            trailer.replaceKey("/DecodeParms", parameters);
        }
        trailer.replaceKey("/Type", QPDFObjectHandle::newName("/XRef"));
        trailer.replaceKey("/W",
            QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle> { QPDFObjectHandle::newInteger(1),
                QPDFObjectHandle::newInteger(offsetBytes), QPDFObjectHandle::newInteger(2) }));
        trailer.replaceKey("/Length", QPDFObjectHandle::newInteger(qint64(data.size())));
        appendNumber(tail, xrefNumber);
        tail += " 0 obj\n";
        // Never encrypted: a reader needs it to find everything else. The
        // subsections, one pair per stamped page, are written directly.
        std::string dict = serialise(trailer, QPDFObjGen());
        // The serialised text ends in " >>", so removing two characters leaves a space before
        // "/Index".
        dict.resize(dict.size() - 2); // ">>"
        dict += "/Index [";
        for (const auto& [start, count] : runs) {
            appendNumber(dict, start);
            dict += ' ';
            appendNumber(dict, count);
            dict += ' ';
        }
        // The final space becomes the closing bracket. The list is never empty here because the
        // section's own object is always an entry.
        dict.back() = ']';
        dict += " >>";
        tail += dict;
        tail += "\nstream\n";
        tail += data;
        tail += "\nendstream\nendobj\n";
    }
    tail += "startxref\n";
    appendNumber(tail, xrefOffset);
    tail += "\n%%EOF\n";

    // The base goes first and unchanged, so its signed bytes stay as they are, and the tail
    // follows it.
    if (const Result<void> written = writeAll(out, m_base.constData(), baseSize); !written)
        return Error(ErrorKind::couldNotWriteFile, written.error().reason());
    if (const Result<void> written = writeAll(out, tail.data(), qint64(tail.size())); !written)
        return Error(ErrorKind::couldNotWriteFile, written.error().reason());
    return {};
}

} // namespace markwell
