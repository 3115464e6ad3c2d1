// SPDX-License-Identifier: GPL-3.0-or-later
// Entry of the page rendering worker that PdfRenderer starts; not for users.
#include "render/RenderChannel.h"
#include "render/RenderWorker.h"
#include "render/SignatureCheck.h"
#include "render/SignatureReport.h"

#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // markwell-render --memory-budget BYTES, with the socket as descriptor 3.
    long long budget = 0;
    if (argc == 3 && std::strcmp(argv[1], "--memory-budget") == 0) {
        budget = std::strtoll(argv[2], nullptr, 10);
    } else if (argc >= 3 && std::strcmp(argv[1], markwell::render::kCheckSignaturesOption) == 0) {
        // markwell-render --check-signatures LENGTH..., the file as standard
        // input and the report's pipe as descriptor 3.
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
    } else {
        std::fputs("markwell-render is started by Markwell to render pages; it is not run by hand.\n", stderr);
        return 2;
    }
    return markwell::render::runRenderWorker(markwell::render::kWorkerSocketFd, budget);
}
