// SPDX-License-Identifier: GPL-3.0-or-later
// The messages between the page renderer and its worker process, and the
// socket and shared-memory helpers both sides use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace markwell::render {

// The worker's end of the socket pair, as the renderer hands it over.
constexpr int kWorkerSocketFd = 3;
// Worker exit code when it ran out of memory it was allowed.
constexpr int kOutOfMemoryExit = 3;
// The pixel format the worker sends: 32-bit words 0xffRRGGBB in the
// machine's byte order, QImage::Format_RGB32 (the renderer checks that the
// numbers agree; the worker knows nothing of Qt).
constexpr std::int32_t kPixelFormatRgb32 = 4;

// Renderer to worker. One message per datagram (SOCK_SEQPACKET).
struct Request {
    enum Kind : std::uint32_t {
        Open, // document bytes in the passed memfd of `size` bytes; replaces the previous document
        Render, // page `page` at exactly width × height pixels
        Abort, // give up job `job` if it still runs; no reply of its own
    };
    Kind kind = Open;
    std::uint32_t reserved = 0;
    std::uint64_t job = 0;
    std::int64_t page = 0;
    std::int64_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Worker to renderer.
struct Reply {
    enum Kind : std::uint32_t {
        Started, // the worker took job `job` up; a death from here on is the page's
        // Pixels in the transfer buffer: height × bytesPerLine bytes of `format`
        // from its start. A memfd comes along when the buffer is new (the
        // worker's first image, or one larger than the buffer), of
        // `bufferSize` bytes; the renderer maps it and uses it from then on.
        // The worker writes it only while a render request is open.
        Rendered,
        Failed, // poppler could not render the page
        OutOfMemory, // the page needs more memory than the worker may take
        Aborted, // stopped on request
    };
    Kind kind = Started;
    std::int32_t width = 0;
    std::uint64_t job = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t format = 0; // a QImage::Format; the worker sends kPixelFormatRgb32
    std::int32_t reserved = 0;
    std::int64_t bufferSize = 0;
};

// Sends one message, with `fd` attached when it is not -1. False when the
// other side is gone. Never raises SIGPIPE.
bool sendMessage(int socket, const void* data, size_t size, int fd = -1);
// Receives one message of exactly `size` bytes; an attached descriptor goes
// to `*fd` (else -1). Returns false at end of stream or on any error.
bool receiveMessage(int socket, void* data, size_t size, int* fd);

// An anonymous in-memory file (memfd, close-on-exec) holding a copy of the
// `size` bytes at `data` (or zeros when `data` is null); -1 on failure.
int makeSharedFile(const char* name, const void* data, size_t size);
// A memfd of `size` zero bytes, sealed at that size: whoever maps it may
// read all of it for as long as the mapping lives. -1 on failure.
int makeSealedBuffer(const char* name, size_t size);

} // namespace markwell::render
