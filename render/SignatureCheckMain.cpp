// SPDX-License-Identifier: GPL-3.0-or-later
// Entry of the signature check that the program starts before it writes a
// copy of a signed PDF; not for users. A program of its own, as the page
// worker needs neither Qt nor poppler's signature support.
#include "render/SignatureCheck.h"
#include "render/SignatureReport.h"

#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // markwell-signatures --check-signatures LENGTH..., the file as standard
    // input and the report's pipe as descriptor 3.
    if (argc < 3 || std::strcmp(argv[1], markwell::render::kCheckSignaturesOption) != 0) {
        std::fputs("markwell-signatures is started by Markwell to check signatures; it is not run by hand.\n", stderr);
        return 2;
    }
    QList<qint64> lengths;
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        errno = 0;
        lengths.append(std::strtoll(argv[i], &end, 10));
        if (errno != 0 || end == argv[i] || *end != '\0')
            return 2;
    }
    return markwell::render::runSignatureCheck(
        markwell::render::kSignatureFileFd, markwell::render::kSignatureReportFd, lengths);
}
