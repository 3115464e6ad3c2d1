// SPDX-License-Identifier: GPL-3.0-or-later
// Placement record and the operations on the page map.
#include "document/StampItem.h"

#include <algorithm>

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
    return QImage::fromData(imageData, "PNG");
}

void insertStamp(StampPageMap& map, const StampItem& item)
{
    map[item.pageIndex].append(item);
}

bool updateStamp(StampPageMap& map, const StampItem& item)
{
    const auto page = map.find(item.pageIndex);
    if (page == map.end())
        return false;
    QList<StampItem>& list = page->second;
    const auto it = std::find_if(
        list.cbegin(), list.cend(), [&](const StampItem& existing) { return existing.id() == item.id(); });
    if (it == list.cend())
        return false;
    list[it - list.cbegin()] = item;
    return true;
}

void deleteStamp(StampPageMap& map, const QUuid& id)
{
    for (auto& [page, list] : map)
        list.removeIf([&](const StampItem& item) { return item.id() == id; });
}

void removeStampsOfPreset(StampPageMap& map, const QUuid& presetID)
{
    for (auto it = map.begin(); it != map.end();) {
        const qsizetype removed = it->second.removeIf([&](const StampItem& item) { return item.presetID == presetID; });
        if (removed > 0 && it->second.isEmpty())
            it = map.erase(it);
        else
            ++it;
    }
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
    return it == map.end() ? QList<StampItem>() : it->second;
}

} // namespace markwell
