// SPDX-License-Identifier: GPL-3.0-or-later
// Worker process side of page rendering: one poppler document, one request at
// a time, pixels handed back in a memfd. The worker uses poppler's own
// renderer (Splash), as poppler's Qt binding does, without Qt: fewer
// libraries to load makes the first page of a document come sooner.
#include "render/RenderWorker.h"

#include "render/RenderChannel.h"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

namespace markwell::render {

namespace {

// Any message waiting on the socket means the job in hand is stale (the
// renderer sends nothing else while a job runs). Poppler asks very often;
// the socket is looked at once a few milliseconds.
struct AbortCheck {
    int socket = -1;
    timespec last {};
};

bool abortRequested(void* data)
{
    auto* check = static_cast<AbortCheck*>(data);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long elapsedMs = (now.tv_sec - check->last.tv_sec) * 1000 + (now.tv_nsec - check->last.tv_nsec) / 1000000;
    if (elapsedMs < 4)
        return false;
    check->last = now;
    pollfd p { check->socket, POLLIN, 0 };
    return ::poll(&p, 1, 0) > 0;
}

// Address space in use now, from /proc/self/statm.
std::int64_t addressSpaceInUse()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0;
    if (std::fscanf(f, "%ld", &pages) != 1)
        pages = 0;
    std::fclose(f);
    return std::int64_t(pages) * ::sysconf(_SC_PAGESIZE);
}

// Returns the bound set, or 0 for none.
std::int64_t limitMemory(std::int64_t budget)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space up front.
    (void)budget;
    return 0;
#else
    if (budget <= 0)
        return 0;
    const std::int64_t limit = addressSpaceInUse() + budget;
    const rlimit r { rlim_t(limit), rlim_t(limit) };
    return ::setrlimit(RLIMIT_AS, &r) == 0 ? limit : 0;
#endif
}

// Poppler allocates each page's bitmap anew. Served by mmap, as glibc does
// for large blocks whenever a malloc tunable is set (the program sets
// some), every page would be rendered into fresh memory, whose first touch
// costs more here than rendering a text page; from a heap that keeps what
// it freed, the next page reuses the last one's memory.
void keepPageBitmapsWarm()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024); // glibc's largest
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

// Poppler gives up with no image when the page bitmap cannot be
// allocated; a page bitmap and its copy that do not fit in what is left
// tell that case from a page poppler cannot read.
bool lackedMemory(std::int64_t limit, const Request& request)
{
    const std::int64_t bitmap = std::int64_t(request.width) * request.height * 4;
    return limit > 0 && addressSpaceInUse() + 2 * bitmap > limit;
}

// The document in the renderer's memfd, opened by poppler through its
// /proc path: poppler then reads only what it needs, where loading from
// memory would copy the whole file first (for a long document most of the
// time to its first page). Null when poppler cannot open it (a locked
// document included).
std::unique_ptr<PDFDoc> openDocument(int fd, std::int64_t size)
{
    if (fd < 0 || size <= 0)
        return nullptr;
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>("/proc/self/fd/" + std::to_string(fd)));
    return document->isOk() ? std::move(document) : nullptr;
}

// Renders as poppler's Qt binding does with its Splash backend and the
// hints the program sets there (antialiased shapes and text, no hinting,
// white paper, annotations drawn): the pixels stay those of before.
std::unique_ptr<SplashBitmap> renderPage(PDFDoc* document, const Request& request, AbortCheck& check)
{
    if (!document || request.page < 0 || request.page >= document->getNumPages())
        return nullptr;
    const int number = int(request.page) + 1;
    Page* page = document->getPage(number);
    if (!page)
        return nullptr;
    // Resolutions from poppler's own idea of the shown size (the crop box,
    // turned by /Rotate), so the image fills exactly the requested pixels.
    const bool turned = page->getRotate() == 90 || page->getRotate() == 270;
    const double width = turned ? page->getCropHeight() : page->getCropWidth();
    const double height = turned ? page->getCropWidth() : page->getCropHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    const double xres = 72.0 * request.width / width;
    const double yres = 72.0 * request.height / height;

    SplashColor paper;
    paper[0] = paper[1] = paper[2] = 255;
    SplashOutputDev output(splashModeXBGR8, 4, false, paper, true, splashThinLineDefault, false);
    output.setFontAntialias(true);
    output.setVectorAntialias(true);
    output.setFreeTypeHinting(false, false);
    output.startDoc(document);
    document->displayPageSlice(&output, number, xres, yres, 0, false, true, false, -1, -1, -1, -1, abortRequested,
        &check, nullptr, nullptr, true);
    // Poppler sizes the bitmap from the resolutions, up to rounding; when it
    // cannot allocate that, it draws into a stand-in of one pixel.
    std::unique_ptr<SplashBitmap> bitmap(output.takeBitmap());
    if (!bitmap || !bitmap->getDataPtr() || std::abs(bitmap->getWidth() - request.width) > 1
        || std::abs(bitmap->getHeight() - request.height) > 1 || !bitmap->convertToXBGR(SplashBitmap::conversionOpaque))
        return nullptr;
    return bitmap;
}

// The pixels travel through one shared buffer, reused for every page: memory
// touched for the first time costs more than copying a page image (on some
// virtual machines several times more), so neither side gets fresh pages per
// image.
class TransferBuffer {
public:
    ~TransferBuffer() { release(); }

    // Makes room for `need` bytes; `*newFd` is the buffer's memfd when it
    // was made anew (the caller sends and closes it), else -1.
    bool reserve(size_t need, int* newFd)
    {
        *newFd = -1;
        if (need <= m_size)
            return true;
        release();
        const size_t size = (need + kGrain - 1) / kGrain * kGrain;
        const int fd = makeSealedBuffer("markwell-pages", size);
        if (fd < 0)
            return false;
        void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        m_data = static_cast<unsigned char*>(data);
        m_size = size;
        *newFd = fd;
        return true;
    }
    unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kGrain = 4 * 1024 * 1024;
    void release()
    {
        if (m_data)
            ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

// Copies the bitmap into `out` as `width` × `height` pixels of 4 bytes.
// Should rounding have made the bitmap a pixel larger or smaller, the extra
// is cut off and the last row and column are repeated.
void copyPixels(const SplashBitmap& bitmap, unsigned char* out, int width, int height)
{
    const int columns = std::min(width, bitmap.getWidth());
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        const unsigned char* from
            = bitmap.getDataPtr() + size_t(std::min(y, bitmap.getHeight() - 1)) * bitmap.getRowSize();
        unsigned char* to = out + size_t(y) * rowBytes;
        std::memcpy(to, from, size_t(columns) * 4);
        for (int x = columns; x < width; ++x)
            std::memcpy(to + size_t(x) * 4, from + size_t(columns - 1) * 4, 4);
    }
}

bool sendImage(int socket, const Request& request, const SplashBitmap& bitmap, TransferBuffer& buffer)
{
    Reply reply;
    reply.job = request.job;
    int fd = -1;
    const size_t bytes = size_t(request.width) * size_t(request.height) * 4;
    if (!buffer.reserve(bytes, &fd)) {
        reply.kind = Reply::Failed;
        return sendMessage(socket, &reply, sizeof reply);
    }
    copyPixels(bitmap, buffer.data(), request.width, request.height);
    reply.kind = Reply::Rendered;
    reply.width = request.width;
    reply.height = request.height;
    reply.bytesPerLine = request.width * 4;
    reply.format = kPixelFormatRgb32;
    reply.bufferSize = std::int64_t(buffer.size());
    const bool sent = sendMessage(socket, &reply, sizeof reply, fd);
    if (fd >= 0)
        ::close(fd);
    return sent;
}

} // namespace

int runRenderWorker(int socket, std::int64_t memoryBudget)
{
    // Ends with the renderer's thread even when a render never returns.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGINT, SIG_IGN); // a terminal's Ctrl+C is for the program, which ends us
    std::set_new_handler([] { ::_exit(kOutOfMemoryExit); });
    keepPageBitmapsWarm();
    const std::int64_t memoryLimit = limitMemory(memoryBudget);
    globalParams = std::make_unique<GlobalParams>();

    std::unique_ptr<PDFDoc> document;
    TransferBuffer buffer;
    AbortCheck check { socket, {} };
    for (;;) {
        Request request;
        int fd = -1;
        if (!receiveMessage(socket, &request, sizeof request, &fd))
            return 0; // the renderer is gone or closed us
        switch (request.kind) {
        case Request::Open:
            document.reset();
            document = openDocument(fd, request.size);
            break;
        case Request::Render: {
            Reply started;
            started.kind = Reply::Started;
            started.job = request.job;
            if (!sendMessage(socket, &started, sizeof started))
                return 0;
            const bool sized = request.width > 0 && request.height > 0;
            const std::unique_ptr<SplashBitmap> bitmap = sized ? renderPage(document.get(), request, check) : nullptr;
            bool sent;
            pollfd p { socket, POLLIN, 0 };
            if (::poll(&p, 1, 0) > 0) {
                Reply aborted;
                aborted.kind = Reply::Aborted;
                aborted.job = request.job;
                sent = sendMessage(socket, &aborted, sizeof aborted);
            } else if (!bitmap) {
                Reply failed;
                failed.kind = lackedMemory(memoryLimit, request) ? Reply::OutOfMemory : Reply::Failed;
                failed.job = request.job;
                sent = sendMessage(socket, &failed, sizeof failed);
            } else {
                sent = sendImage(socket, request, *bitmap, buffer);
            }
            if (!sent)
                return 0;
            break;
        }
        case Request::Abort:
            break; // the job ended before the request came
        }
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace markwell::render
