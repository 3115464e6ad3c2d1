// SPDX-License-Identifier: GPL-3.0-or-later
// The placements of the open document, the selection and the page shown.
#include "model/PlacementModel.h"

#include <algorithm>

namespace markwell {

quint64 newStampGesture()
{
    // Gestures start on the GUI thread only.
    static quint64 last = 0;
    // The pre-increment makes the first number 1, so 0 stays the value that never merges.
    return ++last;
}

PlacementModel::PlacementModel(QObject* parent)
    : QObject(parent)
{
}

const QList<StampItem>& PlacementModel::stampsOnPage(qint64 pageIndex) const
{
    // A static empty list lets the function return a reference even for pages that have no list.
    static const QList<StampItem> none;
    const auto it = m_stampsByPage.find(pageIndex);
    return it == m_stampsByPage.end() ? none : it->second;
}

const StampItem* PlacementModel::findStamp(qint64 pageIndex, const QUuid& id) const
{
    const QList<StampItem>& list = stampsOnPage(pageIndex);
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const StampItem& s) { return s.id() == id; });
    return it == list.cend() ? nullptr : &*it;
}

qsizetype PlacementModel::totalStampCount() const
{
    return stampCount(m_stampsByPage);
}

void PlacementModel::resetStampsByPage(StampPageMap map)
{
    // The whole map is replaced and only stampsReset() is emitted, not one pageStampsChanged per
    // page.
    m_stampsByPage = std::move(map);
    emit stampsReset();
}

void PlacementModel::setPageStamps(qint64 pageIndex, std::optional<QList<StampItem>> list)
{
    // operator[] creates the page's entry when it is missing. The signal is emitted even when the
    // new list equals the old one.
    if (list)
        m_stampsByPage[pageIndex] = std::move(*list);
    else
        m_stampsByPage.erase(pageIndex);
    emit pageStampsChanged(pageIndex);
}

bool PlacementModel::setStampRect(qint64 pageIndex, const QUuid& id, const QRectF& rect)
{
    const StampItem* stamp = findStamp(pageIndex, id);
    // The placement's own look is passed along unchanged, so only the rectangle changes.
    return stamp && setStampFrame(pageIndex, id, rect, stamp->look);
}

StampItem* PlacementModel::stampToChange(qint64 pageIndex, const QUuid& id)
{
    const auto page = m_stampsByPage.find(pageIndex);
    if (page == m_stampsByPage.end())
        return nullptr;
    QList<StampItem>& list = page->second;
    // Found read-only first: the list detaches, when a history step still
    // shares it, only for a placement that is there.
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const StampItem& s) { return s.id() == id; });
    // The index is taken from the const iterator. Only the non-const operator[] then detaches a
    // list that is still shared with a history step.
    return found == list.cend() ? nullptr : &list[found - list.cbegin()];
}

bool PlacementModel::setStampFrame(qint64 pageIndex, const QUuid& id, const QRectF& rect, const StampLook& look)
{
    StampItem* item = stampToChange(pageIndex, id);
    if (!item)
        return false;
    item->rect = rect;
    item->look = look;
    emit stampChanged(id, pageIndex);
    return true;
}

bool PlacementModel::setStampImage(qint64 pageIndex, const QUuid& id, const QByteArray& imageData)
{
    StampItem* item = stampToChange(pageIndex, id);
    if (!item)
        return false;
    item->imageData = imageData;
    emit stampChanged(id, pageIndex);
    return true;
}

void PlacementModel::setCurrentPageIndex(qint64 index)
{
    if (m_currentPageIndex == index)
        return;
    m_currentPageIndex = index;
    emit currentPageIndexChanged();
}

void PlacementModel::setSelectedStampID(std::optional<QUuid> id)
{
    // There is no equality check here, unlike setCurrentPageIndex. Callers that want only real
    // changes compare first, as the commands' restoreSelection does.
    m_selectedStampID = id;
    emit selectedStampIDChanged();
}

} // namespace markwell
