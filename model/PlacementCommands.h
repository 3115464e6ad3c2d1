// SPDX-License-Identifier: GPL-3.0-or-later
// The undoable steps on the placements: each restores the exact lists, the
// selection that belonged to it and the page it happened on.
#pragma once

#include "model/PlacementModel.h"

#include <QUndoCommand>

#include <map>
#include <optional>

namespace markwell {

// The texts name the step for the status line ("Rückgängig: " + text).
namespace PlacementStepText {
inline const QString inserted = QStringLiteral("Stempel eingefügt.");
inline const QString moved = QStringLiteral("Stempel verschoben.");
inline const QString resized = QStringLiteral("Stempelgröße geändert.");
inline const QString deleted = QStringLiteral("Stempel gelöscht.");
inline const QString removedWithEntry = QStringLiteral("Stempel mit Bibliothekseintrag entfernt.");
inline const QString applied = QStringLiteral("Stempel auf Seiten übernommen.");
} // namespace PlacementStepText

// Page index to that page's whole list; std::nullopt stands for "the page
// has no list".
using PageLists = std::map<qint64, std::optional<QList<StampItem>>>;

// Puts whole page lists in place: inserting, deleting and removing with a
// library entry. The lists are implicitly shared, so keeping both versions
// costs no copy of the placements or their image bytes.
class ReplacePagesCommand : public QUndoCommand {
public:
    struct State {
        PageLists lists;
        std::optional<QUuid> selection;
    };
    // `before` must be the model's state now; redo() (run by the undo stack
    // when it is pushed) applies `after`. Both show `pageIndex`. With a
    // `parent`, it is a part of that step.
    ReplacePagesCommand(PlacementModel& model, const QString& text, qint64 pageIndex, State before, State after,
        QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

private:
    void apply(const State& state);

    PlacementModel& m_model;
    qint64 m_pageIndex;
    State m_before;
    State m_after;
};

// A new rectangle for one placement. The steps of one gesture merge into one
// command that goes from the rectangle before the gesture to the last one;
// a gesture that ends where it began leaves no step.
class ChangeStampRectCommand : public QUndoCommand {
public:
    static constexpr int commandId = 1;

    // `model` must hold the placement; redo() applies `rect`.
    ChangeStampRectCommand(PlacementModel& model, const StampItem& stamp, const QRectF& rect, StampRectChange change);

    int id() const override { return commandId; }
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;

private:
    void apply(const QRectF& rect);

    PlacementModel& m_model;
    QUuid m_stampID;
    qint64 m_pageIndex;
    QRectF m_before;
    QRectF m_after;
    StampRectChange m_change;
    std::optional<QUuid> m_selection;
};

} // namespace markwell
