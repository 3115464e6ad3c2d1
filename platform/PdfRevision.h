// SPDX-License-Identifier: GPL-3.0-or-later
// One incremental update on top of a PDF's bytes: the file as it is, then
// the changed and new objects and a cross-reference section of the file's
// own kind (table or stream) pointing back to the previous one.
#pragma once

#include "platform/Error.h"

#include <QByteArray>

#include <qpdf/QPDF.hh>

#include <map>
#include <optional>
#include <set>
#include <string>

class QIODevice;

namespace markwell {

class PdfRevision {
public:
    // `pdf` is a parse of `base`, which both must outlive the revision and
    // stay unchanged; the parse is only read. Throws std::runtime_error
    // when `base` has no cross-reference section to append to, or when it
    // is encrypted in a way this writer cannot encrypt for.
    // With `compact`, an update holding at least `compactFrom` objects that
    // are not streams puts those into compressed object streams listed by
    // a compressed cross-reference stream, raising the catalog's version
    // to 1.5 where it is lower: a page dictionary then costs a few dozen
    // bytes instead of two hundred. Encrypted files keep their own form.
    PdfRevision(QPDF& pdf, const QByteArray& base, bool compact = false);
    static constexpr size_t compactFrom = 16;

    // A fresh object number, above every number the file uses.
    QPDFObjGen newObject();
    // A reference to an object of the new revision, to put into values
    // given to setObject(). The parse does not hold these objects, so a
    // true indirect handle would resolve to null (and qpdf drops null
    // dictionary entries); this is a token that only this writer writes.
    static QPDFObjectHandle reference(QPDFObjGen id);

    // Object `id` (an existing one to replace, or one from newObject())
    // holds `value` in the new revision. `value` is written as it is, one
    // level deep: indirect objects inside it are written as references.
    void setObject(QPDFObjGen id, const QPDFObjectHandle& value);
    // The same with the value's text as written, for a file that is not
    // encrypted (strings would need encrypting); references in it must be
    // to objects of the file or of this revision. Not for the catalog.
    void setObjectText(QPDFObjGen id, std::string text);
    // A stream: `dict` without /Length, `data` as stored (already passed
    // through the filters `dict` names). Encrypted as the file's streams
    // are when the file is encrypted.
    void setStream(QPDFObjGen id, QPDFObjectHandle dict, std::string data);

    // The trailer keeps the file's entries (root, info, encryption, the
    // first identifier); `key` is replaced, for instance a direct /Info.
    void setTrailerKey(const std::string& key, const QPDFObjectHandle& value);

    bool isEncrypted() const { return m_crypt.active; }
    // Nothing to append: write() gives the base's bytes alone.
    bool isEmpty() const { return m_objects.empty() && m_trailerChanges.empty(); }
    // Offset of the section the new one points back to.
    qint64 previousCrossReference() const { return m_prev; }

    // Writes the base's bytes followed by the revision, if any. Fails with
    // couldNotWriteFile and the device's reason.
    Result<void> write(QIODevice& out) const;

private:
    struct Crypt {
        bool active = false;
        QPDF::encryption_method_e streams = QPDF::e_none;
        QPDF::encryption_method_e strings = QPDF::e_none;
        int V = 0;
        int R = 0;
        std::string key;
    };

    std::string serialise(const QPDFObjectHandle& value, QPDFObjGen owner) const;
    void serialiseInto(std::string& out, QPDFObjectHandle value, QPDFObjGen owner, bool top) const;
    std::string encrypted(const std::string& data, QPDFObjGen owner, QPDF::encryption_method_e method) const;
    bool fitsObjectStream(QPDFObjGen id) const;
    bool isBelowVersion15() const;

    QPDF& m_pdf;
    const QByteArray& m_base;
    qint64 m_prev = 0;
    bool m_streamXref = false;
    bool m_compact = false;
    QPDFObjGen m_rootId;
    QPDFObjGen m_infoId;
    int m_nextNumber = 1;
    Crypt m_crypt;
    // Object bodies ("<< … >>" or a stream with its data), by object.
    std::map<QPDFObjGen, std::string> m_objects;
    std::set<QPDFObjGen> m_streams;
    // The catalog as last set, for raising its version.
    std::optional<QPDFObjectHandle> m_root;
    std::map<std::string, QPDFObjectHandle> m_trailerChanges;
};

} // namespace markwell
