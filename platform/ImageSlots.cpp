// SPDX-License-Identifier: GPL-3.0-or-later
// Sealed memfds the worker writes page images into; images here point into
// their mapping.
#include "platform/ImageSlots.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace markwell::render {

namespace {

// Reservations are rounded up to whole multiples of this, and warm() reads one byte in every this
// many bytes.
constexpr qint64 kPage = 4096;

// The only formats take() accepts, all 4 bytes a pixel; any other format value makes take() free
// the slot and return a null image.
bool paintedAsIs(int format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

// The image's share of its slot, released with its last copy.
struct Lease {
    // Keeps the pool alive until the image's last copy goes, even when every other owner has
    // dropped it, so release() always has a pool to run on.
    std::shared_ptr<ImageSlots> pool;
    int id;
};

// Cleanup function given to the QImage constructor in take(): it runs when the last copy of an
// in-place image goes, frees the slot and deletes the lease take() allocated.
void endLease(void* info)
{
    auto* lease = static_cast<Lease*>(info);
    lease->pool->release(lease->id);
    delete lease;
}

} // namespace

// The only way to construct a pool: take() calls shared_from_this, which needs the pool owned by a
// shared_ptr.
std::shared_ptr<ImageSlots> ImageSlots::create()
{
    return std::shared_ptr<ImageSlots>(new ImageSlots);
}

// Each held slot's lease owns the pool, so by the time this runs no image still points into these
// mappings.
ImageSlots::~ImageSlots()
{
    for (const Entry& e : m_slots) {
        ::munmap(const_cast<uchar*>(e.data), size_t(e.size));
        ::close(e.fd);
    }
}

// Linear search by id, with m_mutex held by the caller; null for an unknown id.
ImageSlots::Entry* ImageSlots::find(int id)
{
    const auto it = std::find_if(m_slots.begin(), m_slots.end(), [id](const Entry& e) { return e.id == id; });
    return it == m_slots.end() ? nullptr : &*it;
}

ImageSlots::Slot ImageSlots::reserve(qint64 bytes)
{
    if (bytes <= 0)
        return {};
    // Rounded up to whole pages: 5000 bytes asks for 8192.
    const qint64 need = (bytes + kPage - 1) / kPage * kPage;
    {
        std::lock_guard lock(m_mutex);
        // The smallest free slot that fits; one far too large would hold
        // memory the image does not use for as long as it lives.
        Entry* best = nullptr;
        // Below kInPlaceMinBytes any larger free slot will do; above it a slot may be at most a
        // quarter larger, so a 1 MiB need takes slots up to 1.25 MiB.
        for (Entry& e : m_slots)
            if (e.state == State::Free && e.size >= need && (need < kInPlaceMinBytes || e.size <= need + need / 4)
                && (!best || e.size < best->size))
                best = &e;
        if (best) {
            best->state = State::Reserved;
            return { best->id, best->fd, best->size };
        }
    }
    // Made outside the lock, so the system calls do not hold up other threads; the seals fix the
    // size at `need` before mapping.
    const int fd = ::memfd_create("markwell-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return {};
    void* data = MAP_FAILED;
    if (::ftruncate(fd, need) == 0 && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        // Populated now, in one go: the worker's write and the paint then
        // find every page in place.
        data = ::mmap(nullptr, size_t(need), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    // On any failure the descriptor is closed and an empty Slot (id -1) returned.
    if (data == MAP_FAILED) {
        ::close(fd);
        return {};
    }
    std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    m_slots.push_back({ id, fd, static_cast<const uchar*>(data), need, State::Reserved, false, 0 });
    return { id, fd, need };
}

QImage ImageSlots::take(int id, QSize size, qint64 bytesPerLine, int format)
{
    const uchar* data = nullptr;
    bool inPlace = false;
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(id);
        if (!e || e->state != State::Reserved)
            return {};
        const qint64 row = qint64(size.width()) * 4;
        // Rows must hold `width` pixels of 4 bytes, and `height` rows must lie inside the slot:
        // with a slot of 8192 bytes and height 2, bytesPerLine may be at most 4096.
        const bool fits = size.width() > 0 && size.height() > 0 && paintedAsIs(format) && bytesPerLine >= row
            && bytesPerLine % 4 == 0 && bytesPerLine <= e->size / size.height();
        if (!fits) {
            e->state = State::Free;
            e->freedAt = ++m_clock;
            trimLocked();
            return {};
        }
        data = e->data;
        const qint64 held
            = std::count_if(m_slots.begin(), m_slots.end(), [](const Entry& s) { return s.state == State::Held; });
        // In place only for images of at least kInPlaceMinBytes, and only while fewer than
        // kMaxHeld slots are held; otherwise the pixels are copied.
        inPlace = bytesPerLine * size.height() >= kInPlaceMinBytes && held < kMaxHeld;
        if (inPlace)
            e->state = State::Held;
    }
    // Built outside the lock; an in-place image gets a lease that frees its slot when the image's
    // last copy goes.
    const QImage shared(data, size.width(), size.height(), qsizetype(bytesPerLine), QImage::Format(format),
        inPlace ? endLease : nullptr, inPlace ? new Lease { shared_from_this(), id } : nullptr);
    if (inPlace)
        return shared;
    // The copy owns its pixels, so the slot is free again at once.
    QImage copy = shared.copy();
    release(id);
    return copy;
}

// Does nothing for an unknown id or a slot already free; endLease also comes here for held slots.
void ImageSlots::release(int id)
{
    std::lock_guard lock(m_mutex);
    Entry* e = find(id);
    if (!e || e->state == State::Free)
        return;
    e->state = State::Free;
    e->freedAt = ++m_clock;
    trimLocked();
}

void ImageSlots::warm(int id)
{
    const uchar* data = nullptr;
    qint64 size = 0;
    {
        std::lock_guard lock(m_mutex);
        Entry* e = find(id);
        if (!e || e->state != State::Reserved || e->warm)
            return;
        e->warm = true;
        data = e->data;
        size = e->size;
    }
    // Reserved: nobody closes the slot meanwhile.
    const volatile uchar* p = data;
    for (qint64 at = 0; at < size; at += kPage)
        (void)p[at];
}

// Closes the slots freed longest ago until at most kKeptFree are free: with free slots freed at
// clock 4, 7 and 9, the one freed at 4 goes.
void ImageSlots::trimLocked()
{
    for (;;) {
        auto oldest = m_slots.end();
        int free = 0;
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            if (it->state != State::Free)
                continue;
            ++free;
            if (oldest == m_slots.end() || it->freedAt < oldest->freedAt)
                oldest = it;
        }
        if (free <= kKeptFree)
            return;
        ::munmap(const_cast<uchar*>(oldest->data), size_t(oldest->size));
        ::close(oldest->fd);
        m_slots.erase(oldest);
    }
}

int ImageSlots::slotCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_slots.size());
}

int ImageSlots::heldCount() const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_slots.begin(), m_slots.end(), [](const Entry& e) { return e.state == State::Held; }));
}

} // namespace markwell::render
