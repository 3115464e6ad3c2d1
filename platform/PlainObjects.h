// SPDX-License-Identifier: GPL-3.0-or-later
// Private to platform/: the simplest objects of a file read straight from
// its bytes and handed to qpdf, whose own reading costs far more per
// object. Everything that is not plainly simple is left to qpdf.
#pragma once

#include <qpdf/QPDF.hh>

#include <QByteArray>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace markwell {

class PlainObjects {
public:
    // Reads nothing in an encrypted file: its strings and streams are
    // qpdf's to decrypt. `pdf` must have been parsed from `bytes`, and
    // both must outlive this.
    PlainObjects(QPDF& pdf, const QByteArray& bytes);

    // Has qpdf take the object `id` as read here when it is a plain
    // dictionary, array, number, name, boolean or reference, written
    // where the cross-reference section says; for a stream, the same for
    // its length. Each object is tried once.
    void preload(QPDFObjGen id);

    // A stream as qpdf reads it without a warning: its dictionary and its
    // data as written (still filtered).
    struct RawStream {
        QPDFObjectHandle dict;
        std::string_view data;
    };
    // Stream `id` read here, without qpdf, when its dictionary is plain,
    // its /Length (given or in a plain object) ends the data right before
    // "endstream", and "stream" ends its line as it must. Nothing
    // otherwise, and for other objects.
    std::optional<RawStream> stream(QPDFObjGen id);

    // A plain dictionary's top-level entries as written: the key with its
    // slash, and the value's text (nested values checked as preload()
    // would). For object `id`, or for a direct dictionary's text. Nothing
    // when anything in it is not plain.
    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    std::optional<std::vector<Entry>> entries(QPDFObjGen id) const;
    std::optional<std::vector<Entry>> entries(std::string_view text) const;
    // `text` is an empty array, or a reference to a plain one.
    bool isEmptyArray(std::string_view text) const;
    // The still compressed data of stream `id` when its dictionary is
    // plain and names /FlateDecode alone, without parameters, and its
    // /Length (given or a plain integer object) ends the data right before
    // "endstream": read without making any qpdf object.
    std::optional<std::string_view> flateData(QPDFObjGen id) const;
    // `text` is a reference to an object of the file's own bytes.
    std::optional<QPDFObjGen> reference(std::string_view text) const;

    // The object `id` written at `offset` of `bytes` as qpdf reads it, or
    // nothing when it is not plain (then qpdf must read it). A reference
    // may only name an object of `generations` (the generation by object
    // number, -1 for none): qpdf reads one to an object the file does not
    // have as null. `length`, for a stream, is set to its /Length
    // reference when it has one.
    static std::optional<QPDFObjectHandle> read(QPDF& pdf, std::string_view bytes, qint64 offset, QPDFObjGen id,
        const std::vector<int>& generations, QPDFObjGen* length = nullptr, std::optional<RawStream>* stream = nullptr);

private:
    bool isPlain(QPDFObjGen id) const;
    std::optional<RawStream> readStream(QPDFObjGen id);

    QPDF& m_pdf;
    const QByteArray& m_bytes;
    std::vector<qint64> m_offsets; // by object number; -1: not in the file's own bytes
    std::vector<int> m_generations; // by object number; -1: no such object
    std::vector<bool> m_tried;
    std::optional<std::pair<QPDFObjGen, std::optional<RawStream>>> m_last;
};

} // namespace markwell
