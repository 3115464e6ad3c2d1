// SPDX-License-Identifier: GPL-3.0-or-later
// The rendered page images a renderer keeps, within a memory budget: the
// least recently used go first, the newest always stays. UI thread only.
#pragma once

#include <QImage>
#include <QSize>

#include <list>

namespace markwell::render {

class PageImageCache {
public:
    explicit PageImageCache(qint64 budgetBytes);

    // The page's image at exactly `size`, now the most recently used; null
    // when there is none.
    QImage take(qint64 pageIndex, QSize size);
    // Whether there is one, without counting that as a use.
    bool contains(qint64 pageIndex, QSize size) const;
    // The most recently used image of the page at any size, or null; not
    // counted as a use.
    QImage latest(qint64 pageIndex) const;

    // Adds the image as the most recently used one, replacing the page's
    // image of the same size, and drops the least recently used ones that no
    // longer fit.
    void insert(qint64 pageIndex, const QImage& image);
    void clear();

    // Negative budgets count as 0; a smaller budget drops at once what no
    // longer fits.
    void setBudget(qint64 bytes);
    qint64 budget() const { return m_budget; }
    // The images' pixel bytes (QImage::sizeInBytes) together.
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry {
        qint64 pageIndex;
        QImage image;
    };
    std::list<Entry>::iterator find(qint64 pageIndex, QSize size);
    std::list<Entry>::const_iterator find(qint64 pageIndex, QSize size) const;
    void trim();

    std::list<Entry> m_entries; // most recently used first
    qint64 m_bytes = 0;
    qint64 m_budget = 0;
};

} // namespace markwell::render
