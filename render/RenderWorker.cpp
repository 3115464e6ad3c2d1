// SPDX-License-Identifier: GPL-3.0-or-later
// Worker process side of page rendering: one poppler document, one request at
// a time, pixels handed back in a memfd.
#include "render/RenderWorker.h"

#include "render/RenderChannel.h"

#include <poppler-qt6.h>

#include <QByteArray>
#include <QImage>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace markwell::render {

namespace {

// Any message waiting on the socket means the job in hand is stale (the
// renderer sends nothing else while a job runs). Poppler asks very often;
// the socket is looked at once a few milliseconds.
struct AbortCheck {
    int socket = -1;
    timespec last {};
};

bool abortRequested(const QVariant& payload)
{
    auto* check = static_cast<AbortCheck*>(payload.value<void*>());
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
qint64 addressSpaceInUse()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0;
    if (std::fscanf(f, "%ld", &pages) != 1)
        pages = 0;
    std::fclose(f);
    return qint64(pages) * ::sysconf(_SC_PAGESIZE);
}

// Returns the bound set, or 0 for none.
qint64 limitMemory(qint64 budget)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space up front.
    Q_UNUSED(budget);
    return 0;
#else
    if (budget <= 0)
        return 0;
    const qint64 limit = addressSpaceInUse() + budget;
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

// Poppler and QImage give up with a null image when the page bitmap cannot be
// allocated; a page bitmap and its copy that do not fit in what is left
// tell that case from a page poppler cannot read.
bool lackedMemory(qint64 limit, const Request& request)
{
    const qint64 bitmap = qint64(request.width) * request.height * 4;
    return limit > 0 && addressSpaceInUse() + 2 * bitmap > limit;
}

// The document in the renderer's memfd, opened by poppler through its
// /proc path: poppler then reads only what it needs, where loading from
// memory would copy the whole file first (for a long document most of the
// time to its first page).
std::unique_ptr<Poppler::Document> openDocument(int fd, qint64 size)
{
    if (fd < 0 || size <= 0)
        return nullptr;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QStringLiteral("/proc/self/fd/%1").arg(fd));
    if (document && document->isLocked())
        document.reset();
    if (document) {
        document->setRenderBackend(Poppler::Document::SplashBackend);
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    return document;
}

QImage renderPage(Poppler::Document* document, const Request& request, AbortCheck& check)
{
    if (!document)
        return {};
    std::unique_ptr<Poppler::Page> page = document->page(int(request.page));
    if (!page)
        return {};
    // Resolutions from poppler's own idea of the shown size, so the image
    // fills exactly the requested pixels.
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const double xres = 72.0 * request.width / points.width();
    const double yres = 72.0 * request.height / points.height();
    const QVariant payload = QVariant::fromValue(static_cast<void*>(&check));
    QImage image = page->renderToImage(
        xres, yres, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, abortRequested, payload);
    const QSize size(request.width, request.height);
    if (!image.isNull() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The pixels travel through one shared buffer, reused for every page: memory
// touched for the first time costs more than copying a page image (on some
// virtual machines several times more), so neither side gets fresh pages per
// image.
class TransferBuffer {
public:
    ~TransferBuffer() { release(); }

    // Copies the image in; `*newFd` is the buffer's memfd when it was made
    // anew for this image (the caller sends and closes it), else -1.
    bool put(const QImage& image, int* newFd)
    {
        *newFd = -1;
        const size_t need = size_t(image.sizeInBytes());
        if (need > m_size) {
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
            m_data = data;
            m_size = size;
            *newFd = fd;
        }
        std::memcpy(m_data, image.constBits(), need);
        return true;
    }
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
    void* m_data = nullptr;
    size_t m_size = 0;
};

bool sendImage(int socket, quint64 job, QImage image, TransferBuffer& buffer)
{
    // The renderer takes these only (it paints them as they are); poppler
    // gives the first.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Reply reply;
    reply.job = job;
    int fd = -1;
    if (!buffer.put(image, &fd)) {
        reply.kind = Reply::Failed;
        return sendMessage(socket, &reply, sizeof reply);
    }
    reply.kind = Reply::Rendered;
    reply.width = image.width();
    reply.height = image.height();
    reply.bytesPerLine = int(image.bytesPerLine());
    reply.format = int(image.format());
    reply.bufferSize = qint64(buffer.size());
    const bool sent = sendMessage(socket, &reply, sizeof reply, fd);
    if (fd >= 0)
        ::close(fd);
    return sent;
}

} // namespace

int runRenderWorker(int socket, qint64 memoryBudget)
{
    // Ends with the renderer's thread even when a render never returns.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGINT, SIG_IGN); // a terminal's Ctrl+C is for the program, which ends us
    std::set_new_handler([] { ::_exit(kOutOfMemoryExit); });
    keepPageBitmapsWarm();
    const qint64 memoryLimit = limitMemory(memoryBudget);

    std::unique_ptr<Poppler::Document> document;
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
            const QImage image = renderPage(document.get(), request, check);
            bool sent;
            pollfd p { socket, POLLIN, 0 };
            if (::poll(&p, 1, 0) > 0) {
                Reply aborted;
                aborted.kind = Reply::Aborted;
                aborted.job = request.job;
                sent = sendMessage(socket, &aborted, sizeof aborted);
            } else if (image.isNull()) {
                Reply failed;
                failed.kind = lackedMemory(memoryLimit, request) ? Reply::OutOfMemory : Reply::Failed;
                failed.job = request.job;
                sent = sendMessage(socket, &failed, sizeof failed);
            } else {
                sent = sendImage(socket, request.job, image, buffer);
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
