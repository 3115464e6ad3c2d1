// SPDX-License-Identifier: GPL-3.0-or-later
// Shared memory the render worker writes page images into, and the page
// images of this process point into, so a page is not copied on its way to
// the screen.
#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

namespace markwell::render {

// Slots are memfds made, sized and sealed here (the worker can neither shrink
// nor grow them, so a mapping here never faults past its end) and mapped here
// read-only. One is handed to the worker with each render request; the image
// made of it keeps it until the image's last copy goes. Thread-safe: images
// release their slot on whatever thread drops them, also after the renderer
// and its worker are gone.
class ImageSlots : public std::enable_shared_from_this<ImageSlots> {
public:
    // Images at least this large are handed on in place; smaller ones
    // (thumbnails) are copied, so they do not each hold a slot and its
    // descriptor.
    static constexpr qint64 kInPlaceMinBytes = qint64(512) * 1024;
    // At most this many slots held by images at once; beyond it images are
    // copied. Bounds the descriptors and mappings whatever the caches keep.
    static constexpr int kMaxHeld = 48;
    // Free slots kept for the next pages, whose memory is touched already
    // (fresh memory costs more than the copy saved); older ones are closed.
    static constexpr int kKeptFree = 2;

    struct Slot {
        int id = -1; // -1: no memory could be had
        int fd = -1; // owned by the pool; valid while reserved
        qint64 size = 0;
    };

    static std::shared_ptr<ImageSlots> create();
    ~ImageSlots();
    ImageSlots(const ImageSlots&) = delete;
    ImageSlots& operator=(const ImageSlots&) = delete;

    // A slot of at least `bytes` bytes, reserved for the caller until take()
    // or release().
    Slot reserve(qint64 bytes);
    // The image the worker says it wrote into the reserved slot, checked
    // against what was asked for: exactly `size` pixels of 4 bytes in a
    // format painted without conversion, every row inside the slot. Null
    // when anything does not fit. Either way the slot is no longer the
    // caller's: it stays with the image or is free again.
    QImage take(int id, QSize size, qint64 bytesPerLine, int format);
    // Gives a reserved slot back unused.
    void release(int id);
    // Reads a new reserved slot's memory once, so that the first paint of
    // its image does not pay for this process's first touch of every page
    // (on some virtual machines that costs more than rendering a simple
    // page). Does nothing for a slot read before.
    void warm(int id);

    // For tests: slots in existence, and those held by images.
    int slotCount() const;
    int heldCount() const;

private:
    ImageSlots() = default;
    enum class State { Free, Reserved, Held };
    struct Entry {
        int id;
        int fd;
        const uchar* data;
        qint64 size;
        State state;
        bool warm; // read through this process's mapping before
        quint64 freedAt; // for closing the oldest free slots first
    };
    Entry* find(int id);
    void trimLocked(); // with m_mutex held

    mutable std::mutex m_mutex;
    std::vector<Entry> m_slots;
    int m_nextId = 0;
    quint64 m_clock = 0;
};

} // namespace markwell::render
