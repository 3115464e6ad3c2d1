// SPDX-License-Identifier: GPL-3.0-or-later
// glibc backs its heap with huge pages only when told so in the
// environment at process start (glibc.malloc.hugetlb), which is too late
// for the program itself; it marks the region ahead by hand instead.
#include "platform/HugePageHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace markwell {

namespace {

constexpr quintptr kHugePage = quintptr(2) << 20;
// What start-up and the open of a long document allocate, with room; only
// what is touched is ever resident.
constexpr int kReserve = 64 << 20;
// Below the size glibc serves by mmap, so it comes from the heap's top.
constexpr size_t kProbe = 120 * 1024;

} // namespace

void useHugePageHeap()
{
    // One heap for all threads; glibc's per-thread caches keep them from
    // waiting on each other for small blocks.
    mallopt(M_ARENA_MAX, 1);
    // Every growth of the heap reserves this much more (and a release
    // keeps it), so the marked region stays the heap's top.
    mallopt(M_TOP_PAD, kReserve);
    char* const before = static_cast<char*>(::sbrk(0));
    void* probes[4] = {};
    for (void*& probe : probes) {
        if (static_cast<char*>(::sbrk(0)) != before)
            break;
        probe = std::malloc(kProbe);
    }
    char* const after = static_cast<char*>(::sbrk(0));
    for (void* probe : probes)
        std::free(probe);
    const quintptr begin = (quintptr(before) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = quintptr(after) & ~(kHugePage - 1);
    if (end > begin) // a hint; failure changes nothing
        ::madvise(before + (begin - quintptr(before)), end - begin, MADV_HUGEPAGE);
}

QByteArray hugePageHeapEnvironment()
{
    if (std::getenv("GLIBC_TUNABLES"))
        return {};
    return QByteArrayLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.top_pad=4194304");
}

} // namespace markwell
