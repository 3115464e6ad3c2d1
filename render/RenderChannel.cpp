// SPDX-License-Identifier: GPL-3.0-or-later
// Datagrams with an optional file descriptor over a Unix socket, and memfds.
#include "render/RenderChannel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace markwell::render {

// Sends one datagram and, when fd >= 0, a copy of that descriptor as SCM_RIGHTS; the caller keeps
// its own fd. MSG_NOSIGNAL turns a closed peer into a false return instead of SIGPIPE, and a short
// send also counts as failure.
bool sendMessage(int socket, const void* data, size_t size, int fd)
{
    iovec iov { const_cast<void*>(data), size };
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    for (;;) {
        const ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
        if (n == ssize_t(size))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Succeeds only when exactly `size` bytes arrive with nothing truncated, and the caller then owns
// *fd if one came. On any failure, including a closed peer when size is not 0, a received
// descriptor is closed and *fd is -1. MSG_CMSG_CLOEXEC keeps it out of spawned children.
bool receiveMessage(int socket, void* data, size_t size, int* fd)
{
    *fd = -1;
    iovec iov { data, size };
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            std::memcpy(fd, CMSG_DATA(c), sizeof(int));
    if (n == ssize_t(size) && !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
        return true;
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
    return false;
}

int makeSealedBuffer(const char* name, size_t size)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Sealing against shrinking and growing fixes the size, and F_SEAL_SEAL stops any later change
    // of seals; the contents stay writable.
    if (::ftruncate(fd, off_t(size)) != 0 || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int makeSharedFile(const char* name, const void* data, size_t size)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // Without data the file is just `size` zero bytes.
    if (!data) {
        if (::ftruncate(fd, off_t(size)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        p += n;
        left -= size_t(n);
    }
    return fd;
}

} // namespace markwell::render
