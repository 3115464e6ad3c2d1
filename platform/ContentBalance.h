// SPDX-License-Identifier: GPL-3.0-or-later
// How page content leaves the graphics state, read in one pass.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

class QPDFObjectHandle;

namespace markwell {

class PlainObjects;

// Whether page content can be wrapped in q … Q with more drawing after
// it, and how many saves it leaves open that the later drawing must close
// first. Reads the content as it comes, in pieces of any size: only the
// operators that open or close a state count, with strings, comments and
// inline image data skipped as a viewer skips them.
class ContentBalance {
public:
    void feed(const char* data, size_t size);
    // One stream of the page ends here. Streams join at token boundaries,
    // as viewers read them; a string or inline image left open by a
    // stream makes the content one that cannot be wrapped.
    void endStream();
    // A stream could not be read in full.
    void markBroken() { m_broken = true; }
    // Nothing that follows can make the content one that can be wrapped.
    bool isBroken() const { return m_broken; }

    // Saves left open, or nothing when the content cannot be wrapped
    // (more restores than saves, or text, marked content, a string or an
    // inline image left open).
    std::optional<int> openSaves() const;

private:
    enum class State : unsigned char { between, word, comment, string, escape, less, hex, image };
    void scan(const unsigned char* start, const unsigned char* end);
    // Reads on from p while nothing but operators and short hex strings
    // come; returns where another state takes over, or end.
    const unsigned char* scanBetween(const unsigned char* start, const unsigned char* p, const unsigned char* end);
    void endWord();

    State m_state = State::between;
    unsigned char m_previous = ' '; // the byte before the piece being read
    char m_word[3] = {};
    int m_wordLength = 0; // stops counting past 3: no operator that counts is longer
    int m_depth = 0; // of parentheses in a string
    int m_imageMatch = 0; // how much of "white E I" the inline image data last showed
    int m_saves = 0;
    int m_text = 0;
    int m_marked = 0;
    bool m_broken = false;
};

// The saves left open by a page's content streams, decoded; nothing when
// they cannot be wrapped or a stream does not decode. Streams `plain`
// reads are read from the file's bytes without qpdf.
std::optional<int> openSaves(const std::vector<QPDFObjectHandle>& streams, PlainObjects* plain = nullptr);

// Whether the check may read with AVX2 where the processor has it; off,
// it reads with SSE2 (tests read both ways).
void allowWideVectors(bool allowed);

} // namespace markwell
