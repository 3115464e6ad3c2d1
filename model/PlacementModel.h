// SPDX-License-Identifier: GPL-3.0-or-later
// The placements of the open document, the selected one and the page shown,
// announcing each kind of change on its own signal.
#pragma once

#include "document/StampItem.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QUuid>

#include <optional>

namespace markwell {

// What a change of a placement's rectangle or look was, for the history: a
// move, a resize, a turn, a new opacity or blend, and the gesture (press to release, or one key press) it belongs
// to. Changes with the same nonzero gesture form one undo step; 0 never
// joins another change.
struct StampRectChange {
    enum class Kind { Move, Resize, Rotate, Opacity, Blend };
    Kind kind = Kind::Move;
    quint64 gesture = 0;
};

// A gesture number nothing in this process used before: canvas drags, key
// runs and the window's controls draw from one count, so two gestures never
// merge into one step by chance.
quint64 newStampGesture();

// Views read this model and follow its signals; they change it only through
// the workspace, whose operations keep the history. Only the workspace and
// its undo commands hold it non-const.
class PlacementModel : public QObject {
    Q_OBJECT
public:
    explicit PlacementModel(QObject* parent = nullptr);

    const StampPageMap& stampsByPage() const { return m_stampsByPage; }
    // The list of one page; empty when the page has none. Valid until the
    // next change of that page.
    const QList<StampItem>& stampsOnPage(qint64 pageIndex) const;
    // The placement with `id` in the list of `pageIndex`, or null.
    const StampItem* findStamp(qint64 pageIndex, const QUuid& id) const;
    qsizetype totalStampCount() const;

    qint64 currentPageIndex() const { return m_currentPageIndex; }
    const std::optional<QUuid>& selectedStampID() const { return m_selectedStampID; }

    // Replaces every placement: stampsReset().
    void resetStampsByPage(StampPageMap map);
    // Replaces the list of one page, or removes the page's list when `list`
    // is empty (std::nullopt): pageStampsChanged(pageIndex).
    void setPageStamps(qint64 pageIndex, std::optional<QList<StampItem>> list);
    // Gives the placement `id` on `pageIndex` a new rectangle, nothing else:
    // stampChanged(id, pageIndex). False (and no signal) when it is not there.
    bool setStampRect(qint64 pageIndex, const QUuid& id, const QRectF& rect);
    // The same for rectangle and look together.
    bool setStampFrame(qint64 pageIndex, const QUuid& id, const QRectF& rect, const StampLook& look);
    // A new picture for the placement `id` on `pageIndex`, nothing else (a
    // picture that follows the clock or the counter, not a step of the
    // history): stampChanged(id, pageIndex). False (and no signal) when it
    // is not there.
    bool setStampImage(qint64 pageIndex, const QUuid& id, const QByteArray& imageData);
    // Announces only an actual change.
    void setCurrentPageIndex(qint64 index);
    // Announces every assignment, also of the value it already has.
    void setSelectedStampID(std::optional<QUuid> id);

signals:
    // One placement's record changed; its page's list kept its order.
    void stampChanged(const QUuid& id, qint64 pageIndex);
    // Placements were added to, removed from or reordered in one page's list,
    // or the list itself came or went.
    void pageStampsChanged(qint64 pageIndex);
    // Everything may have changed (another document).
    void stampsReset();
    void currentPageIndexChanged();
    void selectedStampIDChanged();

private:
    // The placement `id` on `pageIndex` for writing, or null.
    StampItem* stampToChange(qint64 pageIndex, const QUuid& id);

    StampPageMap m_stampsByPage;
    qint64 m_currentPageIndex = 0;
    std::optional<QUuid> m_selectedStampID;
};

} // namespace markwell
