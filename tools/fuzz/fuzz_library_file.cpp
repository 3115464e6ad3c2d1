// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of "stamp-library.json": whatever it accepts, the writer
// must write so that it reads back, and writing that again changes nothing.
#include "library/StampPreset.h"

#include <cstdio>
#include <cstdlib>

using namespace markwell;

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& written)
{
    std::fprintf(stderr, "round trip failed: %s\n--- written ---\n%s\n", what, written.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<QList<StampPreset>> read = decodeStampPresets(bytes);
    if (!read.ok()) {
        if (read.error().description().isEmpty())
            fail("a rejection without a reason", bytes);
        return 0;
    }
    const QByteArray written = encodeStampPresets(read.value());
    const Result<QList<StampPreset>> again = decodeStampPresets(written);
    if (!again.ok())
        fail(qPrintable(again.error().description()), written);
    if (again.value().size() != read.value().size())
        fail("entry count", written);
    for (qsizetype i = 0; i < again.value().size(); ++i) {
        const StampPreset& a = read.value()[i];
        const StampPreset& b = again.value()[i];
        // Dates are cut to the second when written; the rest stays.
        if (a.id() != b.id() || a.fileName() != b.fileName() || a.builtinKey() != b.builtinKey()
            || a.lastUsedAt().has_value() != b.lastUsedAt().has_value()
            || std::llabs(a.createdAt().msecsTo(b.createdAt())) >= 1000)
            fail("an entry changed", written);
    }
    if (encodeStampPresets(again.value()) != written)
        fail("writing again gives other bytes", written);
    return 0;
}
