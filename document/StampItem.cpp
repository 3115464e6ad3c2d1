// SPDX-License-Identifier: GPL-3.0-or-later
// Placement record and the operations on the page map.
#include "document/StampItem.h"

namespace markwell {

StampItem::StampItem(
    qint64 pageIndex, QRectF rect, double aspectRatio, QByteArray imageData, std::optional<QUuid> presetID, QUuid id)
    : pageIndex(pageIndex)
    , rect(rect)
    , aspectRatio(aspectRatio)
    , imageData(std::move(imageData))
    , presetID(std::move(presetID))
    , m_id(id)
{
}

QImage StampItem::image() const
{
    // Returns a null image when the bytes are not valid PNG; the bytes are decoded again on every
    // call.
    return QImage::fromData(imageData, "PNG");
}

void insertStamp(StampPageMap& map, const StampItem& item)
{
    // operator[] creates an empty list the first time a page is seen. The item is always appended,
    // so inserting the same id twice gives two entries.
    map[item.pageIndex].append(item);
}

qsizetype stampCount(const StampPageMap& map)
{
    qsizetype count = 0;
    for (const auto& [page, list] : map)
        count += list.size();
    return count;
}

QList<StampItem> stampsOnPage(const StampPageMap& map, qint64 pageIndex)
{
    const auto it = map.find(pageIndex);
    // Uses find rather than operator[], so asking for an empty page adds no key to the map; the
    // list is returned by value.
    return it == map.end() ? QList<StampItem>() : it->second;
}

} // namespace markwell
