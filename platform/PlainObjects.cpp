// SPDX-License-Identifier: GPL-3.0-or-later
// A strict reader for the few kinds of objects page trees, resources and
// annotation lists are made of. It accepts only what qpdf reads the same
// way without a warning; anything else (strings, null, comments, escaped
// names, repeated keys, an unexpected header or end) is left to qpdf.
#include "platform/PlainObjects.h"

#include <qpdf/QPDFXRefEntry.hh>

#include <charconv>
#include <map>
#include <string>

namespace markwell {

namespace {

// Nesting limit for arrays and dictionaries: value() and skip() give up past it, so deep input
// goes to qpdf instead of growing the stack.
constexpr int maximumDepth = 32;

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// '%' ends a token because it starts a comment, which value() then refuses.
bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
        || c == '%';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A cursor over `m_bytes` starting at `m_at`: each reader method skips leading white space and
// advances the cursor past what it accepts. After a failure the position is left wherever reading
// stopped, so callers drop the Reader rather than retry from it. `m_generations` gives the
// generation for each object number, with -1 for numbers the cross-reference table lacks.
class Reader {
public:
    Reader(QPDF& pdf, std::string_view bytes, size_t at, const std::vector<int>& generations)
        : m_pdf(pdf)
        , m_bytes(bytes)
        , m_at(at)
        , m_generations(generations)
    {
    }

    // Spaces, then `word` ending at a space, a delimiter or the end.
    bool keyword(std::string_view word)
    {
        skipWhite();
        if (m_bytes.substr(m_at, word.size()) != word)
            return false;
        const size_t after = m_at + word.size();
        // A word must end where a token would, so "trueish" is not read as "true".
        if (after < m_bytes.size() && !isWhite(m_bytes[after]) && !isDelimiter(m_bytes[after]))
            return false;
        m_at = after;
        return true;
    }

    // A plain unsigned integer, as object headers and references have.
    std::optional<long long> count()
    {
        skipWhite();
        const size_t start = m_at;
        long long value = 0;
        // At most nine digits, so the value fits an int when a caller converts it. "1234567890"
        // stops at the tenth digit, endsToken() fails, and nullopt comes back. Signs are not
        // accepted.
        while (m_at < m_bytes.size() && isDigit(m_bytes[m_at]) && m_at - start < 9)
            value = value * 10 + (m_bytes[m_at++] - '0');
        if (m_at == start || !endsToken())
            return std::nullopt;
        return value;
    }

    std::optional<QPDFObjectHandle> value(int depth = 0)
    {
        skipWhite();
        // The depth check covers both arrays and dictionaries, since each nested value is read at
        // depth + 1.
        if (m_at >= m_bytes.size() || depth > maximumDepth)
            return std::nullopt;
        const char c = m_bytes[m_at];
        if (c == '/')
            return name();
        if (c == '[')
            return array(depth);
        if (c == '<')
            return m_bytes.substr(m_at, 2) == "<<" ? dictionary(depth) : std::nullopt;
        if (isDigit(c) || c == '-' || c == '+' || c == '.')
            return number();
        if (keyword("true"))
            return QPDFObjectHandle::newBool(true);
        if (keyword("false"))
            return QPDFObjectHandle::newBool(false);
        return std::nullopt; // strings, null, comments, anything odd
    }

    // What value() accepts, read past without building anything.
    bool skip(int depth = 0)
    {
        skipWhite();
        if (m_at >= m_bytes.size() || depth > maximumDepth)
            return false;
        const char c = m_bytes[m_at];
        if (c == '/')
            return skipName();
        if (c == '[') {
            ++m_at;
            for (;;) {
                skipWhite();
                if (m_at < m_bytes.size() && m_bytes[m_at] == ']') {
                    ++m_at;
                    return true;
                }
                if (!skip(depth + 1))
                    return false;
            }
        }
        // entries() also rejects repeated keys, as dictionary() does, and a hex string fails at
        // its "<<" check.
        if (c == '<')
            return entries(depth).has_value();
        if (isDigit(c) || c == '-' || c == '+' || c == '.')
            return skipNumber();
        return keyword("true") || keyword("false");
    }

private:
    // Follows name(), but only moves the cursor. High bytes fail either way: they are negative
    // where char is signed and above '~' where it is not. A bare "/" is rejected.
    bool skipName()
    {
        const size_t start = m_at++;
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at];
            if (isWhite(c) || isDelimiter(c))
                break;
            if (c == '#' || c <= ' ' || c > '~')
                return false;
            ++m_at;
        }
        return m_at > start + 1;
    }

    // Follows number(), with one difference. A reference whose generation is unknown makes the
    // whole skip fail here, while number() flags the Reader as failed.
    bool skipNumber()
    {
        const size_t start = m_at;
        if (m_bytes[m_at] == '-' || m_bytes[m_at] == '+')
            ++m_at;
        size_t digits = 0;
        bool real = false;
        while (m_at < m_bytes.size() && isDigit(m_bytes[m_at])) {
            ++m_at;
            ++digits;
        }
        if (m_at < m_bytes.size() && m_bytes[m_at] == '.') {
            real = true;
            ++m_at;
            while (m_at < m_bytes.size() && isDigit(m_bytes[m_at])) {
                ++m_at;
                ++digits;
            }
        }
        if (digits == 0 || digits > 15 || !endsToken())
            return false;
        if (real || m_bytes[start] == '-' || m_bytes[start] == '+')
            return true;
        long long number = 0;
        for (size_t i = start; i < m_at; ++i)
            number = number * 10 + (m_bytes[i] - '0');
        // A zero such as "0" or "00" is a plain integer and never starts a reference.
        if (number <= 0)
            return true;
        const size_t after = m_at;
        const std::optional<long long> generation = count();
        // Not a reference: for "[1 2 3]" the 2 is read, "R" is missing before "3", and the cursor
        // returns to just after the 1.
        if (!generation || !keyword("R")) {
            m_at = after;
            return true;
        }
        // For "5 0 R" this holds only when object 5 is listed with generation 0.
        return size_t(number) < m_generations.size() && m_generations[size_t(number)] == *generation;
    }

public:
    // The top-level entries of the dictionary that starts here, as text.
    std::optional<std::vector<PlainObjects::Entry>> entries(int depth = 0)
    {
        skipWhite();
        if (m_bytes.substr(m_at, 2) != "<<")
            return std::nullopt;
        m_at += 2;
        std::vector<PlainObjects::Entry> found;
        for (;;) {
            skipWhite();
            if (m_bytes.substr(m_at, 2) == ">>") {
                m_at += 2;
                return found;
            }
            const size_t key = m_at;
            if (m_at >= m_bytes.size() || m_bytes[m_at] != '/' || !skipName())
                return std::nullopt;
            const std::string_view name = m_bytes.substr(key, m_at - key);
            // A key that appears twice rejects the whole dictionary, as qpdf would warn about it.
            for (const PlainObjects::Entry& entry : found)
                if (entry.key == name)
                    return std::nullopt;
            skipWhite();
            const size_t value = m_at;
            if (!skip(depth + 1))
                return std::nullopt;
            found.push_back({ name, m_bytes.substr(value, m_at - value) });
        }
    }

    // The array that starts here holds nothing.
    bool emptyArray()
    {
        skipWhite();
        if (m_bytes.substr(m_at, 1) != "[")
            return false;
        ++m_at;
        skipWhite();
        if (m_bytes.substr(m_at, 1) != "]")
            return false;
        ++m_at;
        return true;
    }

    // "n g R" and nothing else.
    std::optional<QPDFObjGen> onlyReference()
    {
        const std::optional<long long> number = count();
        const std::optional<long long> generation = count();
        if (!number || !generation || !keyword("R"))
            return std::nullopt;
        skipWhite();
        if (m_at != m_bytes.size())
            return std::nullopt;
        return QPDFObjGen(int(*number), int(*generation));
    }

    bool atEnd()
    {
        skipWhite();
        return m_at == m_bytes.size();
    }

private:
    void skipWhite()
    {
        while (m_at < m_bytes.size() && isWhite(m_bytes[m_at]))
            ++m_at;
    }

    // "12/Type" ends at the '/', while "12abc" does not end a token.
    bool endsToken() const { return m_at >= m_bytes.size() || isWhite(m_bytes[m_at]) || isDelimiter(m_bytes[m_at]); }

    std::optional<QPDFObjectHandle> name()
    {
        const size_t start = m_at++;
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at];
            if (isWhite(c) || isDelimiter(c))
                break;
            // Escapes, and bytes qpdf would write escaped, are its own.
            if (c == '#' || c <= ' ' || c > '~')
                return std::nullopt;
            ++m_at;
        }
        if (m_at == start + 1)
            return std::nullopt;
        // The name keeps its leading slash, which is the form qpdf's names take.
        return QPDFObjectHandle::newName(std::string(m_bytes.substr(start, m_at - start)));
    }

    std::optional<QPDFObjectHandle> array(int depth)
    {
        ++m_at;
        std::vector<QPDFObjectHandle> items;
        for (;;) {
            skipWhite();
            if (m_at < m_bytes.size() && m_bytes[m_at] == ']') {
                ++m_at;
                return QPDFObjectHandle::newArray(items);
            }
            std::optional<QPDFObjectHandle> item = value(depth + 1);
            // An array with no closing bracket reaches the end of the bytes, and value() returns
            // nullopt there.
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
    }

    std::optional<QPDFObjectHandle> dictionary(int depth)
    {
        m_at += 2;
        // Made whole at the end: adding a key one at a time has qpdf read
        // the object a reference names, to see whether it is null.
        std::map<std::string, QPDFObjectHandle> items;
        for (;;) {
            skipWhite();
            if (m_bytes.substr(m_at, 2) == ">>") {
                m_at += 2;
                return QPDFObjectHandle::newDictionary(items);
            }
            if (m_at >= m_bytes.size() || m_bytes[m_at] != '/')
                return std::nullopt;
            std::optional<QPDFObjectHandle> key = name();
            if (!key)
                return std::nullopt;
            std::string text = key->getName();
            std::optional<QPDFObjectHandle> item = value(depth + 1);
            // qpdf warns about a key given twice.
            if (!item || !items.emplace(std::move(text), std::move(*item)).second)
                return std::nullopt;
        }
    }

    // An integer, a real, or an integer that starts a reference.
    std::optional<QPDFObjectHandle> number()
    {
        const size_t start = m_at;
        if (m_bytes[m_at] == '-' || m_bytes[m_at] == '+')
            ++m_at;
        size_t digits = 0;
        while (m_at < m_bytes.size() && isDigit(m_bytes[m_at])) {
            ++m_at;
            ++digits;
        }
        bool real = false;
        if (m_at < m_bytes.size() && m_bytes[m_at] == '.') {
            real = true;
            ++m_at;
            while (m_at < m_bytes.size() && isDigit(m_bytes[m_at])) {
                ++m_at;
                ++digits;
            }
        }
        // Long numbers overflow where qpdf would warn.
        if (digits == 0 || digits > 15 || !endsToken())
            return std::nullopt;
        // With at most 15 digits and an optional sign, the value fits a long long, so std::stoll
        // cannot overflow here.
        const std::string text(m_bytes.substr(start, m_at - start));
        if (real)
            return QPDFObjectHandle::newReal(text);
        const long long integer = std::stoll(text);
        if (const std::optional<QPDFObjectHandle> referred = reference(start, integer))
            return referred;
        return QPDFObjectHandle::newInteger(integer);
    }

    // "n g R" when the integer just read at `start` begins one; the
    // position is left after the integer otherwise.
    std::optional<QPDFObjectHandle> reference(size_t start, long long number)
    {
        // A signed or zero integer is never an object number.
        const char first = m_bytes[start];
        const size_t after = m_at;
        if (first == '-' || first == '+' || number <= 0) {
            return std::nullopt;
        }
        const std::optional<long long> generation = count();
        if (!generation || !keyword("R")) {
            m_at = after;
            return std::nullopt;
        }
        // A reference qpdf would read as null (or warn about) is its own.
        if (size_t(number) >= m_generations.size() || m_generations[size_t(number)] != *generation) {
            // The failure is recorded and the cursor moved to the end, so every enclosing array or
            // dictionary read stops. read() then checks failed() to refuse the object.
            m_failed = true;
            m_at = m_bytes.size();
            return std::nullopt;
        }
        // The handle qpdf gives for that object number and generation.
        return m_pdf.getObject(int(number), int(*generation));
    }

public:
    bool failed() const { return m_failed; }
    size_t position() const { return m_at; }

    // The line end that must follow "stream": LF or CR LF.
    bool streamLineEnd()
    {
        if (m_bytes.substr(m_at, 1) == "\n") {
            m_at += 1;
            return true;
        }
        if (m_bytes.substr(m_at, 2) == "\r\n") {
            m_at += 2;
            return true;
        }
        return false;
    }

private:
    QPDF& m_pdf;
    std::string_view m_bytes;
    size_t m_at;
    // A reference to the owner's table, which must outlive the Reader.
    const std::vector<int>& m_generations;
    bool m_failed = false;
};

} // namespace

// For an encrypted document the tables stay empty, so isPlain() is false for every object and each
// query here returns nullopt, leaving all reading to qpdf. Object numbers above 2^24 are skipped
// to bound the tables' size.
PlainObjects::PlainObjects(QPDF& pdf, const QByteArray& bytes)
    : m_pdf(pdf)
    , m_bytes(bytes)
{
    if (pdf.isEncrypted())
        return;
    for (const auto& [id, entry] : pdf.getXRefTable()) {
        const auto number = size_t(id.getObj());
        if (id.getObj() <= 0 || number > (size_t(1) << 24))
            continue;
        if (number >= m_generations.size()) {
            m_generations.resize(number + 1, -1);
            m_offsets.resize(number + 1, -1);
        }
        m_generations[number] = id.getGen();
        // Only type 1 entries (objects at a byte offset) get an offset. Objects kept in object
        // streams get -1, so isPlain() refuses them.
        m_offsets[number] = entry.getType() == 1 ? entry.getOffset() : -1;
    }
    // One flag per object number, so preload() parses each object at most once.
    m_tried.resize(m_generations.size());
}

bool PlainObjects::isPlain(QPDFObjGen id) const
{
    const auto number = size_t(id.getObj());
    // An offset of zero or less means there is no position to read at, which also covers the -1
    // markers.
    return id.getObj() > 0 && number < m_generations.size() && m_offsets[number] > 0
        && m_generations[number] == id.getGen();
}

// Parses an uncompressed non-stream object itself and hands it to qpdf with replaceObject, so qpdf
// does not read it. For a stream, read() fails but records an indirect /Length, and that length
// object is preloaded instead. m_tried stops repeats and loops.
void PlainObjects::preload(QPDFObjGen id)
{
    const auto number = size_t(id.getObj());
    if (!isPlain(id) || m_tried[number])
        return;
    m_tried[number] = true;
    QPDFObjGen length;
    const std::string_view bytes(m_bytes.constData(), size_t(m_bytes.size()));
    if (const std::optional<QPDFObjectHandle> object
        = read(m_pdf, bytes, m_offsets[number], id, m_generations, &length))
        m_pdf.replaceObject(id, *object);
    else if (length.getObj() > 0)
        preload(length);
}

std::optional<PlainObjects::RawStream> PlainObjects::stream(QPDFObjGen id)
{
    // Stamping asks for each content stream twice in a row: whether it is
    // one, then its data.
    if (m_last && m_last->first == id)
        return m_last->second;
    std::optional<RawStream> found = readStream(id);
    m_last.emplace(id, found);
    return found;
}

// A stream's dictionary plus its raw, undecoded data. The length comes from /Length, either direct
// or as a plain indirect integer, which is then also preloaded. The data must be followed by
// "endstream".
std::optional<PlainObjects::RawStream> PlainObjects::readStream(QPDFObjGen id)
{
    if (!isPlain(id))
        return std::nullopt;
    const std::string_view bytes(m_bytes.constData(), size_t(m_bytes.size()));
    std::optional<RawStream> found;
    QPDFObjGen lengthId;
    // read() returns an object only when "endobj" follows, that is for a non-stream. A stream
    // comes back as nullopt with `found` set.
    if (read(m_pdf, bytes, m_offsets[size_t(id.getObj())], id, m_generations, &lengthId, &found) || !found)
        return std::nullopt;
    QPDFObjectHandle length = found->dict.getKey("/Length");
    if (lengthId.getObj() > 0) {
        if (!isPlain(lengthId))
            return std::nullopt;
        const std::optional<QPDFObjectHandle> stated
            = read(m_pdf, bytes, m_offsets[size_t(lengthId.getObj())], lengthId, m_generations);
        if (!stated)
            return std::nullopt;
        length = *stated;
        preload(lengthId);
    }
    if (!length.isInteger() || length.getIntValue() < 0)
        return std::nullopt;
    // `found->data` is an empty view at the data's first byte, so its pointer gives the offset.
    // For example, data at 1000 with /Length 200 in a 1500-byte file passes, since 200 is at most
    // 500, and "endstream" is then sought at 1200.
    const auto start = size_t(found->data.data() - bytes.data());
    const auto size = size_t(length.getIntValue());
    // The size is compared with the bytes left, rather than added to the start, so the check
    // cannot overflow.
    if (size > bytes.size() - start)
        return std::nullopt;
    Reader after(m_pdf, bytes, start + size, m_generations);
    if (!after.keyword("endstream"))
        return std::nullopt;
    found->data = bytes.substr(start, size);
    return found;
}

// Reads "n g obj" at `offset`, and the header must match `id` exactly. It returns the value only
// when "endobj" follows. For a stream it returns nullopt but can report an indirect /Length
// through `length`, and the data's start through `stream`.
std::optional<QPDFObjectHandle> PlainObjects::read(QPDF& pdf, std::string_view bytes, qint64 offset, QPDFObjGen id,
    const std::vector<int>& generations, QPDFObjGen* length, std::optional<RawStream>* stream)
{
    if (offset <= 0 || size_t(offset) >= bytes.size())
        return std::nullopt;
    Reader reader(pdf, bytes, size_t(offset), generations);
    const std::optional<long long> number = reader.count();
    const std::optional<long long> generation = reader.count();
    if (number != id.getObj() || generation != id.getGen() || !reader.keyword("obj"))
        return std::nullopt;
    std::optional<QPDFObjectHandle> object = reader.value();
    // failed() catches a reference to an unknown generation that was nested inside the value.
    if (!object || reader.failed())
        return std::nullopt;
    if (reader.keyword("endobj"))
        return object;
    if (length && object->isDictionary() && reader.keyword("stream")) {
        QPDFObjectHandle stated = object->getKey("/Length");
        if (stated.isIndirect())
            *length = stated.getObjGen();
        if (stream && reader.streamLineEnd())
            *stream = RawStream { *object, bytes.substr(reader.position(), 0) };
    }
    return std::nullopt;
}

// Works only for a non-stream dictionary object that ends in "endobj". The entries are views into
// m_bytes.
std::optional<std::vector<PlainObjects::Entry>> PlainObjects::entries(QPDFObjGen id) const
{
    if (!isPlain(id))
        return std::nullopt;
    const std::string_view bytes(m_bytes.constData(), size_t(m_bytes.size()));
    Reader reader(m_pdf, bytes, size_t(m_offsets[size_t(id.getObj())]), m_generations);
    if (reader.count() != id.getObj() || reader.count() != id.getGen() || !reader.keyword("obj"))
        return std::nullopt;
    std::optional<std::vector<Entry>> found = reader.entries();
    if (!found || !reader.keyword("endobj"))
        return std::nullopt;
    return found;
}

std::optional<std::vector<PlainObjects::Entry>> PlainObjects::entries(std::string_view text) const
{
    Reader reader(m_pdf, text, 0, m_generations);
    std::optional<std::vector<Entry>> found = reader.entries();
    // The text must hold exactly one dictionary, with only white space after it.
    if (!found || !reader.atEnd())
        return std::nullopt;
    return found;
}

// True for text that is "[ ]", or for a reference to a plain object whose whole body is an empty
// array.
bool PlainObjects::isEmptyArray(std::string_view text) const
{
    Reader reader(m_pdf, text, 0, m_generations);
    if (reader.emptyArray())
        return reader.atEnd();
    // A fresh Reader is needed, since the first one has already moved its cursor.
    Reader referring(m_pdf, text, 0, m_generations);
    const std::optional<QPDFObjGen> id = referring.onlyReference();
    if (!id || !isPlain(*id))
        return false;
    const std::string_view bytes(m_bytes.constData(), size_t(m_bytes.size()));
    Reader object(m_pdf, bytes, size_t(m_offsets[size_t(id->getObj())]), m_generations);
    return object.count() == id->getObj() && object.count() == id->getGen() && object.keyword("obj")
        && object.emptyArray() && object.keyword("endobj");
}

// Returns the still-compressed data of a stream whose only filter is FlateDecode. A missing
// /Filter, or one listing other filters too, gives nullopt.
std::optional<std::string_view> PlainObjects::flateData(QPDFObjGen id) const
{
    if (!isPlain(id))
        return std::nullopt;
    const std::string_view bytes(m_bytes.constData(), size_t(m_bytes.size()));
    Reader reader(m_pdf, bytes, size_t(m_offsets[size_t(id.getObj())]), m_generations);
    if (reader.count() != id.getObj() || reader.count() != id.getGen() || !reader.keyword("obj"))
        return std::nullopt;
    const std::optional<std::vector<Entry>> entries = reader.entries();
    if (!entries || !reader.keyword("stream") || !reader.streamLineEnd())
        return std::nullopt;
    const size_t start = reader.position();
    bool flate = false;
    std::optional<long long> length;
    for (const Entry& entry : *entries) {
        if (entry.key == "/Filter") {
            std::string_view name = entry.value;
            // "[ /FlateDecode ]" is trimmed to "/FlateDecode". "[/FlateDecode /ASCIIHexDecode]"
            // still differs after trimming, so it is not Flate.
            if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
                name = name.substr(1, name.size() - 2);
                while (!name.empty() && isWhite(name.front()))
                    name.remove_prefix(1);
                while (!name.empty() && isWhite(name.back()))
                    name.remove_suffix(1);
            }
            flate = name == "/FlateDecode";
        } else if (entry.key == "/DecodeParms" || entry.key == "/F" || entry.key == "/FFilter"
            || entry.key == "/FDecodeParms") {
            return std::nullopt; // decoded otherwise, or kept elsewhere
        } else if (entry.key == "/Length") {
            long long value = -1;
            const char* end = entry.value.data() + entry.value.size();
            // from_chars must consume the whole value, so anything else, such as "7 0 R", goes to
            // the reference branch.
            if (const auto read = std::from_chars(entry.value.data(), end, value);
                read.ec == std::errc() && read.ptr == end) {
                length = value;
            } else if (const std::optional<QPDFObjGen> stated = reference(entry.value)) {
                Reader object(m_pdf, bytes, size_t(m_offsets[size_t(stated->getObj())]), m_generations);
                // The length object must be "n g obj <count> endobj". count() takes no sign and at
                // most nine digits.
                if (object.count() == stated->getObj() && object.count() == stated->getGen() && object.keyword("obj"))
                    if (const std::optional<long long> counted = object.count(); counted && object.keyword("endobj"))
                        length = counted;
            }
        }
    }
    // Comparing with the bytes left after `start` avoids overflow when adding the length.
    if (!flate || !length || *length < 0 || size_t(*length) > bytes.size() - start)
        return std::nullopt;
    Reader after(m_pdf, bytes, start + size_t(*length), m_generations);
    if (!after.keyword("endstream"))
        return std::nullopt;
    return bytes.substr(start, size_t(*length));
}

// Text that is exactly "n g R" naming a plain object, and nothing else.
std::optional<QPDFObjGen> PlainObjects::reference(std::string_view text) const
{
    Reader reader(m_pdf, text, 0, m_generations);
    std::optional<QPDFObjGen> id = reader.onlyReference();
    if (!id || !isPlain(*id))
        return std::nullopt;
    return id;
}

} // namespace markwell
