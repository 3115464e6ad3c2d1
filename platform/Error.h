// SPDX-License-Identifier: GPL-3.0-or-later
// Error value carried by every operation that can fail; the description is
// what the status line shows after its prefix.
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace markwell {

struct Error {
    QString domain;       // "Markwell" for the program's own errors, else the source ("file", "qpdf", …)
    int code = 0;
    QString description;  // readable, German for the program's own errors

    friend bool operator==(const Error&, const Error&) = default;
};

// Result of an operation without a value: empty on success.
using Status = std::optional<Error>;

// Result of an operation with a value: the value, or the error.
template <class T>
class Result {
public:
    Result(T value) : m_data(std::move(value)) {}
    Result(Error error) : m_data(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<T>(m_data); }
    T&& value() && { return std::get<T>(std::move(m_data)); }
    const Error& error() const { return std::get<Error>(m_data); }

private:
    std::variant<T, Error> m_data;
};

} // namespace markwell
