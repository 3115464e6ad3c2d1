// SPDX-License-Identifier: GPL-3.0-or-later
// A list in order of use: a few dozen images at most, so a linear search is
// all it needs.
#include "platform/PageImageCache.h"

#include <algorithm>

namespace markwell::render {

// A negative budget counts as 0.
PageImageCache::PageImageCache(qint64 budgetBytes)
    : m_budget(std::max<qint64>(0, budgetBytes))
{
}

// Matches both the page and its exact size.
std::list<PageImageCache::Entry>::iterator PageImageCache::find(qint64 pageIndex, QSize size)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
        [&](const Entry& e) { return e.pageIndex == pageIndex && e.image.size() == size; });
}

std::list<PageImageCache::Entry>::const_iterator PageImageCache::find(qint64 pageIndex, QSize size) const
{
    return std::find_if(m_entries.begin(), m_entries.end(),
        [&](const Entry& e) { return e.pageIndex == pageIndex && e.image.size() == size; });
}

QImage PageImageCache::take(qint64 pageIndex, QSize size)
{
    const auto it = find(pageIndex, size);
    if (it == m_entries.end())
        return {};
    // splice moves the entry to the front without invalidating `it`, so it still refers to the
    // entry returned.
    m_entries.splice(m_entries.begin(), m_entries, it);
    return it->image;
}

bool PageImageCache::contains(qint64 pageIndex, QSize size) const
{
    return find(pageIndex, size) != m_entries.end();
}

QImage PageImageCache::latest(qint64 pageIndex) const
{
    // The list runs from most recently used, so the first match is the latest.
    for (const Entry& e : m_entries)
        if (e.pageIndex == pageIndex)
            return e.image;
    return {};
}

void PageImageCache::insert(qint64 pageIndex, const QImage& image)
{
    // Subtracting the replaced image's bytes first keeps m_bytes the sum of the images held.
    if (const auto it = find(pageIndex, image.size()); it != m_entries.end()) {
        m_bytes -= it->image.sizeInBytes();
        m_entries.erase(it);
    }
    m_entries.push_front({ pageIndex, image });
    m_bytes += image.sizeInBytes();
    trim();
}

void PageImageCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

void PageImageCache::setBudget(qint64 bytes)
{
    m_budget = std::max<qint64>(0, bytes);
    trim();
}

void PageImageCache::trim()
{
    // Stops at one entry, so the newest image stays even when it alone exceeds the budget; with a
    // budget of 0 one image remains.
    while (m_bytes > m_budget && m_entries.size() > 1) {
        m_bytes -= m_entries.back().image.sizeInBytes();
        m_entries.pop_back();
    }
}

} // namespace markwell::render
