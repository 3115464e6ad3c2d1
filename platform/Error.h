// SPDX-License-Identifier: GPL-3.0-or-later
// The one error value of the program: what went wrong (a kind with its
// readable German text) and, where known, why (the system's, qpdf's or the
// check's own words). The status line shows description() after its prefix.
#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace markwell {

enum class ErrorKind {
    // Files. The reason is the system's own text.
    fileSystem,
    folderNotCreated, // reason: the folder
    invalidFileName, // reason: the name
    // Images.
    notAnImage,
    imageTooLarge, // reason: the size and the limit
    imageNotEncoded, // the image could not be written as PNG
    // The stamp library.
    libraryFileDamaged, // reason: what the parser found
    builtinNotDrawn,
    counterUnusable, // the running number; reason: the system's text
    journalNotWritten, // the incoming-mail journal; reason: the system's text
    presetNotFound, // the entry is no longer in the library
    presetNameEmpty,
    builtinNotRenamed,
    // Placing a stamp.
    stampNotPrepared, // reason, where known: what is wrong with it
    // What the user typed. The reason is the whole sentence.
    invalidPageList,
    invalidArguments, // on the command line
    // Opening a PDF.
    pdfUnreadable, // reason: the system's text
    pdfNotPdf,
    pdfDamaged,
    pdfEncrypted,
    pdfWrongPassword,
    pdfHasNoPages,
    // Saving a stamped copy.
    couldNotCreateConsumer, // the target file could not be created; reason: the system's text
    couldNotCreateContext, // the document could not be turned into output pages
    couldNotWriteFile, // reason: the system's or qpdf's message
    copyFailedCheck, // reason: what reading the copy back found
    // Saving a copy of a signed document.
    signedNoChanges, // the certification allows no change at all
    signedFormFillingOnly, // the certification allows form filling and signing only
    signedNotStampable, // reason: why the signature would not survive
};

class Error {
public:
    Error(ErrorKind kind, QString reason = {})
        : m_kind(kind)
        , m_reason(std::move(reason))
    {
    }

    ErrorKind kind() const { return m_kind; }
    const QString& reason() const { return m_reason; }
    // The readable German text, with the reason where the kind has room for it.
    QString description() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    ErrorKind m_kind;
    QString m_reason;
};

// The value of an operation that can fail, or its error.
template <class T> class Result {
public:
    Result(T value)
        : m_data(std::move(value))
    {
    }
    Result(Error error)
        : m_data(std::move(error))
    {
    }

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(m_data); }
    T&& value() && { return std::get<T>(std::move(m_data)); }
    // The value; only when ok(), as with std::optional.
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<Error>(m_data); }

    friend bool operator==(const Result&, const Result&) = default;

private:
    std::variant<T, Error> m_data;
};

// An operation without a value: success, or its error.
template <> class Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }

    friend bool operator==(const Result& a, const Result& b)
    {
        return a.m_failed == b.m_failed && (!a.m_failed || a.m_error == b.m_error);
    }

private:
    Error m_error { ErrorKind::fileSystem };
    bool m_failed = false;
};

} // namespace markwell
