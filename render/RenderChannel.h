// SPDX-License-Identifier: GPL-3.0-or-later
// The messages between the page renderer and its worker process, and the
// socket and shared-memory helpers both sides use.
#pragma once

#include <QtGlobal>

#include <cstdint>

namespace markwell::render {

// The worker's end of the socket pair, as the renderer hands it over.
constexpr int kWorkerSocketFd = 3;
// Worker exit code when it ran out of memory it was allowed.
constexpr int kOutOfMemoryExit = 3;

// Renderer to worker. One message per datagram (SOCK_SEQPACKET).
struct Request {
    enum Kind : quint32 {
        Open, // document bytes in the passed memfd of `size` bytes; replaces the previous document
        Render, // page `page` at exactly width × height pixels
        Abort, // give up job `job` if it still runs; no reply of its own
    };
    Kind kind = Open;
    quint32 reserved = 0;
    quint64 job = 0;
    qint64 page = 0;
    qint64 size = 0;
    qint32 width = 0;
    qint32 height = 0;
};

// Worker to renderer.
struct Reply {
    enum Kind : quint32 {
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
    qint32 width = 0;
    quint64 job = 0;
    qint32 height = 0;
    qint32 bytesPerLine = 0;
    qint32 format = 0; // QImage::Format
    qint32 reserved = 0;
    qint64 bufferSize = 0;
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
