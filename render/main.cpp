// SPDX-License-Identifier: GPL-3.0-or-later
// Entry of the page rendering worker that PdfRenderer starts; not for users.
#include "render/RenderChannel.h"
#include "render/RenderWorker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // markwell-render --memory-budget BYTES, with the socket as descriptor 3.
    if (argc != 3 || std::strcmp(argv[1], "--memory-budget") != 0) {
        std::fputs("markwell-render is started by Markwell to render pages; it is not run by hand.\n", stderr);
        return 2;
    }
    return markwell::render::runRenderWorker(markwell::render::kWorkerSocketFd, std::strtoll(argv[2], nullptr, 10));
}
