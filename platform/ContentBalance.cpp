// SPDX-License-Identifier: GPL-3.0-or-later
// Page content read for its saves and restores without qpdf's tokenizer,
// which costs more than all the rest of a save.
#include "platform/ContentBalance.h"

#include "platform/PdfDocumentImpl.h"
#include "platform/PlainObjects.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <libdeflate.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace markwell {

namespace {

enum CharClass : unsigned char { regular, white, delimiter };

constexpr std::array<CharClass, 256> charClasses = [] {
    std::array<CharClass, 256> classes {};
    for (const unsigned char c : std::string_view("\0\t\n\f\r ", 6))
        classes[c] = white;
    for (const unsigned char c : std::string_view("()<>[]{}/%"))
        classes[c] = delimiter;
    return classes;
}();

// The bytes that can start something that counts: the first letters of
// the operators that count, and what opens a string, a hex string or a
// comment. Everything else between them is passed over unread.
constexpr std::array<bool, 256> stops = [] {
    std::array<bool, 256> stop {};
    for (const unsigned char c : std::string_view("qQBEI(<%"))
        stop[c] = true;
    return stop;
}();

// The bits below k.
uint64_t lowBits(size_t k)
{
    return k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1;
}

// Where the stops and the hex strings' closing brackets are in up to 64
// bytes, one bit per byte: every byte is looked at once, and most stops
// are then dealt with on the bits alone.
struct Block {
    uint64_t stops = 0;
    uint64_t opens = 0; // '<'
    uint64_t closes = 0; // '>'
};

#if defined(__x86_64__)
// A third of the instructions of the SSE2 form, on the processors that
// have AVX2: each byte's class is its high four bits' entry AND its low
// four bits' entry in two tables, 1 for q Q, 2 for B E I, 4 for ( %, 8
// for < and 16 for >. Bytes from 0x80 look up nothing.
__attribute__((target("avx2"))) Block classifyWide(const unsigned char* p)
{
    const __m256i highTable = _mm256_setr_epi8(0, 0, 4, 8 | 16, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, //
        0, 0, 4, 8 | 16, 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i lowTable = _mm256_setr_epi8(0, 1, 2, 0, 0, 2 | 4, 0, 0, 4, 2, 0, 0, 8, 0, 16, 0, //
        0, 1, 2, 0, 0, 2 | 4, 0, 0, 4, 2, 0, 0, 8, 0, 16, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i firstClasses
        = _mm256_and_si256(_mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(first, 4), nibble)),
            _mm256_shuffle_epi8(lowTable, first));
    const __m256i secondClasses
        = _mm256_and_si256(_mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(second, 4), nibble)),
            _mm256_shuffle_epi8(lowTable, second));
    const auto joined = [](int low, int high) { return uint64_t(uint32_t(low)) | uint64_t(uint32_t(high)) << 32; };
    const __m256i zero = _mm256_setzero_si256();
    Block block;
    block.stops = ~joined(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(firstClasses, nibble), zero)),
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(secondClasses, nibble), zero)));
    // The bit of '<' (8) or '>' (16) moved to the top of its byte, which
    // is what the mask takes; the shift stays within each byte's top bit.
    block.opens = joined(_mm256_movemask_epi8(_mm256_slli_epi16(firstClasses, 4)),
        _mm256_movemask_epi8(_mm256_slli_epi16(secondClasses, 4)));
    block.closes = joined(_mm256_movemask_epi8(_mm256_slli_epi16(firstClasses, 3)),
        _mm256_movemask_epi8(_mm256_slli_epi16(secondClasses, 3)));
    return block;
}

// Asked from a static initialiser, which may run before the compiler's
// own one that fills in what the processor has.
const bool hasWideVectors = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif
std::atomic<bool> wideVectorsAllowed = true;

Block classify(const unsigned char* p, size_t length)
{
    alignas(16) std::array<unsigned char, 64> padded;
    if (length < padded.size()) {
        // White space is neither a stop nor a bracket.
        padded.fill(' ');
        std::memcpy(padded.data(), p, length);
        p = padded.data();
    }
#if defined(__x86_64__)
    if (hasWideVectors && wideVectorsAllowed.load(std::memory_order_relaxed))
        return classifyWide(p);
#endif
    Block block;
#if defined(__SSE2__)
    const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(is(bytes, 'q'), is(bytes, 'Q')), _mm_or_si128(is(bytes, 'B'), is(bytes, 'E'))),
            _mm_or_si128(_mm_or_si128(is(bytes, 'I'), is(bytes, '(')), _mm_or_si128(is(bytes, '<'), is(bytes, '%'))));
        block.stops |= uint64_t(unsigned(_mm_movemask_epi8(found))) << (16 * part);
        block.opens |= uint64_t(unsigned(_mm_movemask_epi8(is(bytes, '<')))) << (16 * part);
        block.closes |= uint64_t(unsigned(_mm_movemask_epi8(is(bytes, '>')))) << (16 * part);
    }
#else
    for (size_t i = 0; i < 64; ++i) {
        block.stops |= uint64_t(stops[p[i]]) << i;
        block.opens |= uint64_t(p[i] == '<') << i;
        block.closes |= uint64_t(p[i] == '>') << i;
    }
#endif
    return block;
}

// Each bit set from a set bit of `marks` up to the next one, inclusive of
// the first and exclusive of the second.
uint64_t betweenMarks(uint64_t marks)
{
    marks ^= marks << 1;
    marks ^= marks << 2;
    marks ^= marks << 4;
    marks ^= marks << 8;
    marks ^= marks << 16;
    marks ^= marks << 32;
    return marks;
}

// The bytes inside hex strings of a whole block read from outside one,
// when every '<' of it opens a hex string that the next '>' closes (the
// last one may close past the block). Nothing when it has "<<", ">>" or
// a '<' as its last byte, which must be read in order.
std::optional<uint64_t> hexStrings(const Block& block)
{
    const uint64_t inside = betweenMarks(block.opens | block.closes);
    if ((block.opens & ~inside) != 0 || (block.closes & inside) != 0 || (block.opens >> 63) != 0)
        return std::nullopt;
    return inside;
}

// Passes over sixteen bytes at a time while none of them can end or
// nest a string.
const unsigned char* nextInString(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = _mm_or_si128(_mm_or_si128(is(bytes, '('), is(bytes, ')')), is(bytes, '\\'));
        if (const int mask = _mm_movemask_epi8(found))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    return p;
}

bool isWhite(unsigned char c)
{
    return charClasses[c] == white;
}

} // namespace

void ContentBalance::feed(const char* data, size_t size)
{
    if (size == 0)
        return;
    const auto* const start = reinterpret_cast<const unsigned char*>(data);
    scan(start, start + size);
    m_previous = start[size - 1];
}

void ContentBalance::scan(const unsigned char* const start, const unsigned char* const end)
{
    const auto* p = start;
    while (p < end && !m_broken) {
        switch (m_state) {
        case State::between:
            p = scanBetween(start, p, end);
            break;
        case State::word:
            while (p < end && charClasses[*p] == regular) {
                if (m_wordLength < 3)
                    m_word[m_wordLength] = char(*p);
                if (m_wordLength < 4)
                    ++m_wordLength;
                ++p;
            }
            if (p == end)
                return;
            endWord();
            if (m_state == State::image) {
                // The white space after ID may stand before an EI at once.
                m_imageMatch = isWhite(*p) ? 1 : 0;
                ++p;
            }
            break;
        case State::comment:
            while (p < end && *p != '\n' && *p != '\r')
                ++p;
            if (p < end)
                m_state = State::between;
            break;
        case State::string:
            while (p < end) {
                p = nextInString(p, end);
                if (p == end)
                    break;
                const unsigned char c = *p++;
                if (c == '\\') {
                    m_state = State::escape;
                    break;
                }
                if (c == '(') {
                    ++m_depth;
                } else if (c == ')' && --m_depth == 0) {
                    m_state = State::between;
                    break;
                }
            }
            break;
        case State::escape:
            ++p;
            m_state = State::string;
            break;
        case State::less:
            if (*p == '<') {
                ++p;
                m_state = State::between;
            } else {
                m_state = State::hex;
            }
            break;
        case State::hex:
            while (p < end && *p != '>')
                ++p;
            if (p < end) {
                ++p;
                m_state = State::between;
            }
            break;
        case State::image:
            // Inline image data runs to an EI between white space.
            while (p < end && m_state == State::image) {
                const unsigned char c = *p++;
                const bool isSpace = isWhite(c);
                switch (m_imageMatch) {
                case 3:
                    if (isSpace)
                        m_state = State::between;
                    m_imageMatch = 0;
                    break;
                case 2:
                    m_imageMatch = c == 'I' ? 3 : isSpace ? 1 : 0;
                    break;
                case 1:
                    m_imageMatch = c == 'E' ? 2 : isSpace ? 1 : 0;
                    break;
                default:
                    m_imageMatch = isSpace ? 1 : 0;
                }
            }
            break;
        }
    }
}

const unsigned char* ContentBalance::scanBetween(
    const unsigned char* const start, const unsigned char* p, const unsigned char* const end)
{
    while (p < end) {
        const size_t length = std::min(size_t(end - p), size_t(64));
        const Block block = classify(p, length);
        uint64_t pending = block.stops;
        // Short hex strings are most of some content: where they all open
        // and close within the block, their bytes are taken out at once.
        // The marks are then only right as long as everything before them
        // is read as the block's bits say, which a comment breaks.
        bool hexTakenOut = false;
        bool hexRunsOn = false; // the last hex string closes past the block
        bool reread = false;
        if (length == 64 && (block.opens | block.closes) != 0) {
            if (const std::optional<uint64_t> inside = hexStrings(block)) {
                pending &= ~*inside;
                hexTakenOut = true;
                hexRunsOn = (*inside >> 63) != 0;
            }
        }
        size_t next = length; // where the next block starts, from p
        while (pending) {
            const size_t at = size_t(__builtin_ctzll(pending));
            const unsigned char* const stop = p + at;
            size_t resume = at + 1; // the first byte not read yet, from p
            switch (*stop) {
            case '<':
                if (stop + 1 == end) {
                    m_state = State::less;
                    return end;
                }
                if (stop[1] == '<') {
                    resume = at + 2;
                } else if (const uint64_t closes = block.closes & ~lowBits(at + 1)) {
                    // Short hex strings are most of some content.
                    resume = size_t(__builtin_ctzll(closes)) + 1;
                } else {
                    const void* close = std::memchr(p + length, '>', size_t(end - (p + length)));
                    if (!close) {
                        m_state = State::hex;
                        return end;
                    }
                    resume = size_t(static_cast<const unsigned char*>(close) - p) + 1;
                }
                break;
            case '(':
                m_state = State::string;
                m_depth = 1;
                return stop + 1;
            case '%': {
                const unsigned char* lineEnd = stop + 1;
                while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
                    ++lineEnd;
                if (lineEnd == end) {
                    m_state = State::comment;
                    return end;
                }
                resume = size_t(lineEnd - p);
                if (hexTakenOut) {
                    next = resume; // read on after the comment as a new block
                    pending = 0;
                    reread = true;
                }
                break;
            }
            default: {
                // A letter that starts a word, not one inside a word or name.
                const unsigned char before = stop > start ? stop[-1] : m_previous;
                if (charClasses[before] == regular || before == '/')
                    break;
                m_word[0] = char(*stop);
                m_wordLength = 1;
                const unsigned char* wordEnd = stop + 1;
                for (; wordEnd < end && charClasses[*wordEnd] == regular; ++wordEnd) {
                    if (m_wordLength < 3)
                        m_word[m_wordLength] = char(*wordEnd);
                    if (m_wordLength < 4)
                        ++m_wordLength;
                }
                if (wordEnd == end) {
                    m_state = State::word;
                    return end;
                }
                endWord();
                if (m_state == State::image) {
                    // The white space after ID may stand before an EI at once.
                    m_imageMatch = isWhite(*wordEnd) ? 1 : 0;
                    return wordEnd + 1;
                }
                if (m_broken)
                    return end;
                resume = size_t(wordEnd - p);
            }
            }
            if (resume >= length) {
                next = resume;
                break;
            }
            pending &= ~lowBits(resume);
        }
        if (hexRunsOn && !reread) {
            const void* close = std::memchr(p + length, '>', size_t(end - (p + length)));
            if (!close) {
                m_state = State::hex;
                return end;
            }
            next = size_t(static_cast<const unsigned char*>(close) - p) + 1;
        }
        p += next;
    }
    return end;
}

void ContentBalance::endWord()
{
    m_state = State::between;
    const std::string_view word(m_word, m_wordLength <= 3 ? size_t(m_wordLength) : 0);
    if (word == "q") {
        ++m_saves;
    } else if (word == "Q") {
        m_broken |= --m_saves < 0;
    } else if (word == "BT") {
        ++m_text;
    } else if (word == "ET") {
        --m_text;
    } else if (word == "BMC" || word == "BDC") {
        ++m_marked;
    } else if (word == "EMC") {
        --m_marked;
    } else if (word == "ID") {
        m_state = State::image;
    }
}

void ContentBalance::endStream()
{
    switch (m_state) {
    case State::word:
        endWord();
        // Image data that never started swallows the next stream.
        m_broken |= m_state == State::image;
        break;
    case State::image:
        m_broken |= m_imageMatch != 3;
        break;
    case State::string:
    case State::escape:
    case State::less:
    case State::hex:
        m_broken = true;
        break;
    case State::between:
    case State::comment:
        break;
    }
    m_state = State::between;
    m_imageMatch = 0;
    m_previous = ' ';
}

std::optional<int> ContentBalance::openSaves() const
{
    if (m_broken || m_text != 0 || m_marked != 0 || m_state != State::between)
        return std::nullopt;
    return m_saves;
}

namespace {

class ScanPipeline : public Pipeline {
public:
    explicit ScanPipeline(ContentBalance& balance)
        : Pipeline("content balance", nullptr)
        , m_balance(balance)
    {
    }
    void write(const unsigned char* data, size_t length) override
    {
        m_balance.feed(reinterpret_cast<const char*>(data), length);
    }
    void finish() override { }

private:
    ContentBalance& m_balance;
};

// Inflates in pieces straight into the scan, with no copy of the whole
// and without zlib's checksum (a viewer draws such a stream all the same).
void scanWithZlib(const unsigned char* in, size_t size, ContentBalance& balance)
{
    z_stream z {};
    if (inflateInit2(&z, -15) != Z_OK) {
        balance.markBroken();
        return;
    }
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = uInt(size);
    std::array<unsigned char, 32768> out;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        balance.feed(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        balance.markBroken();
}

// libdeflate inflates about twice as fast as zlib but only into room for
// the whole stream, whose size content streams do not tell. The room is
// kept between streams and grown until it fits, up to a bound past which
// zlib's pieces are cheaper than the memory. False when libdeflate did
// not inflate the stream; nothing was scanned then.
bool scanWithLibdeflate(const unsigned char* in, size_t size, ContentBalance& balance)
{
    constexpr size_t largest = size_t(64) << 20;
    struct Deleter {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Deleter> decompressor(libdeflate_alloc_decompressor());
    thread_local std::vector<unsigned char> room;
    if (!decompressor)
        return false;
    if (room.size() < std::min(largest, size * 4 + 4096))
        room.resize(std::min(largest, size * 4 + 4096));
    libdeflate_result result = LIBDEFLATE_INSUFFICIENT_SPACE;
    size_t out = 0;
    for (;;) {
        size_t used = 0;
        result = libdeflate_deflate_decompress_ex(decompressor.get(), in, size, room.data(), room.size(), &used, &out);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room.size() >= largest)
            break;
        room.resize(std::min(largest, room.size() * 2));
    }
    if (result == LIBDEFLATE_SUCCESS)
        balance.feed(reinterpret_cast<const char*>(room.data()), out);
    // Usual page content fits in far less; a rare huge stream does not
    // keep its room for the rest of the process.
    if (room.size() > (size_t(4) << 20))
        std::vector<unsigned char>().swap(room);
    return result == LIBDEFLATE_SUCCESS;
}

// Most page content is one Flate stream without parameters, inflated
// here rather than through qpdf's pipeline. False when the stream is not
// of that kind.
bool isPlainFlate(QPDFObjectHandle dict)
{
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    return filter.isNameAndEquals("/FlateDecode") && dict.getKey("/DecodeParms").isNull();
}

// A zlib stream inflated into the scan; false when it is not one that
// starts as zlib's without a preset dictionary, nothing scanned then.
bool scanFlate(const unsigned char* in, size_t size, ContentBalance& balance)
{
    if (size < 2 || (in[0] & 0x0f) != 8 || (in[0] * 256 + in[1]) % 31 != 0 || (in[1] & 0x20))
        return false;
    // Streams libdeflate refuses (damaged, cut off, too large) go through
    // zlib, so what counts as broken stays zlib's decision.
    if (!scanWithLibdeflate(in + 2, size - 2, balance))
        scanWithZlib(in + 2, size - 2, balance);
    return true;
}

bool scanPlainFlate(QPDFObjectHandle stream, ContentBalance& balance)
{
    if (!isPlainFlate(stream.getDict()))
        return false;
    const auto raw = stream.getRawStreamData();
    return scanFlate(raw->getBuffer(), raw->getSize(), balance);
}

} // namespace

void allowWideVectors(bool allowed)
{
    wideVectorsAllowed = allowed;
}

std::optional<int> openSaves(const std::vector<QPDFObjectHandle>& streams, PlainObjects* plain)
{
    ContentBalance balance;
    for (QPDFObjectHandle stream : streams) {
        try {
            // The file's own bytes where they can be read without qpdf.
            if (plain) {
                if (const std::optional<std::string_view> data = plain->flateData(stream.getObjGen());
                    data && scanFlate(reinterpret_cast<const unsigned char*>(data->data()), data->size(), balance)) {
                    balance.endStream();
                    if (balance.isBroken())
                        return std::nullopt;
                    continue;
                }
                const std::optional<PlainObjects::RawStream> raw = plain->stream(stream.getObjGen());
                if (raw && isPlainFlate(raw->dict)
                    && scanFlate(reinterpret_cast<const unsigned char*>(raw->data.data()), raw->data.size(), balance)) {
                    balance.endStream();
                    if (balance.isBroken())
                        return std::nullopt;
                    continue;
                }
            }
            QPDF* owner = stream.getOwningQPDF();
            if (!owner || owner->isEncrypted() || !scanPlainFlate(stream, balance)) {
                ScanPipeline scan(balance);
                if (!stream.pipeStreamData(&scan, 0, qpdf_dl_generalized, true, false))
                    balance.markBroken();
            }
        } catch (const std::exception&) {
            balance.markBroken();
        }
        balance.endStream();
        if (balance.isBroken())
            return std::nullopt;
    }
    return balance.openSaves();
}

} // namespace markwell
