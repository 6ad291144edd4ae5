/*
 * Keeps the detail grid links in a vector, renumbering their Index fields after every change so
 * that each equals its position.
 */
#include "ui/grid/qz_detail_grids.h"

#include "ui/grid/qz_rx_db_grid.h"

QString TDetailGrid::DisplayName() const {
    if (Grid && !Grid->Name().isEmpty())
        return Grid->Name();
    return QStringLiteral("Item %1").arg(Index);
}

TDetailGrid& TDetailGrids::Add() {
    FItems.emplace_back();
    Renumber();
    return FItems.back();
}

TDetailGrid& TDetailGrids::Insert(int Index) {
    Add();
    // The position is clamped. With three items after Add, Insert(7) leaves the new item last at
    // 2, and Insert(-1) puts it at 0.
    const int at = std::clamp(Index, 0, Count() - 1);
    // The new last item is rotated to at, and the items from there on shift one place on.
    std::rotate(FItems.begin() + at, FItems.end() - 1, FItems.end());
    Renumber();
    return FItems[static_cast<size_t>(at)];
}

void TDetailGrids::Delete(int Index) {
    FItems.erase(FItems.begin() + Index);
    Renumber();
}

void TDetailGrids::Clear() {
    while (!FItems.empty())
        Delete(0);
}

void TDetailGrids::Renumber() {
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i].Index = static_cast<int>(i);
}
