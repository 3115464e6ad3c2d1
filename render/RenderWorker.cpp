// SPDX-License-Identifier: GPL-3.0-or-later
// Worker process side of page rendering: one poppler document, one request at
// a time, pixels written into the memfd that comes with the request.
#include "render/RenderWorker.h"

#include "render/RenderChannel.h"

#include <poppler-qt6.h>

#include <QByteArray>
#include <QImage>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    auto* check = reinterpret_cast<AbortCheck*>(payload.value<quintptr>());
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
    const QVariant payload = QVariant::fromValue(reinterpret_cast<quintptr>(&check));
    QImage image = page->renderToImage(
        xres, yres, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, abortRequested, payload);
    const QSize size(request.width, request.height);
    if (!image.isNull() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool writeAll(int fd, const uchar* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Into the renderer's memfd, rows back to back. Written through the
// descriptor, not a mapping: the worker's address space (and its memory
// bound) stays as it was, and nothing of the renderer's is mapped here.
bool sendImage(int socket, quint64 job, QImage image, int fd)
{
    Reply reply;
    reply.job = job;
    reply.kind = Reply::Failed;
    // The renderer paints these as they are; poppler gives the first.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qint64 row = qint64(image.width()) * 4;
    struct stat st { };
    if (fd >= 0 && !image.isNull() && ::fstat(fd, &st) == 0 && st.st_size >= row * image.height()) {
        bool written = true;
        if (image.bytesPerLine() == row)
            written = writeAll(fd, image.constBits(), row * image.height(), 0);
        else
            for (int y = 0; written && y < image.height(); ++y)
                written = writeAll(fd, image.constScanLine(y), row, row * y);
        if (written) {
            reply.kind = Reply::Rendered;
            reply.width = image.width();
            reply.height = image.height();
            reply.bytesPerLine = int(row);
            reply.format = int(image.format());
        }
    }
    return sendMessage(socket, &reply, sizeof reply);
}

} // namespace

int runRenderWorker(int socket, qint64 memoryBudget)
{
    // Ends with the renderer's thread even when a render never returns.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGINT, SIG_IGN); // a terminal's Ctrl+C is for the program, which ends us
    std::set_new_handler([] { ::_exit(kOutOfMemoryExit); });
    const qint64 memoryLimit = limitMemory(memoryBudget);

    std::unique_ptr<Poppler::Document> document;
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
                sent = sendImage(socket, request.job, image, fd);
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
