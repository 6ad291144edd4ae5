/*
 * Keeps each conditional format's areas in step with cell shifts and block copies. A format left
 * with no area afterwards is removed.
 */
#include "workbook/model/xls_cond_formats.h"

#include <algorithm>

TRangeRect TCondFormat::Bounds() const {
    // Starting from the first area keeps a default rect out of the minimum and maximum. With no
    // areas, the default rect is returned.
    TRangeRect bounds = Areas.Count() > 0 ? Areas.Rect(0) : TRangeRect{};
    for (const TRangeRect& rect : Areas.Items()) {
        bounds.RowFrom = std::min(bounds.RowFrom, rect.RowFrom);
        bounds.RowTo = std::max(bounds.RowTo, rect.RowTo);
        bounds.ColumnFrom = std::min(bounds.ColumnFrom, rect.ColumnFrom);
        bounds.ColumnTo = std::max(bounds.ColumnTo, rect.ColumnTo);
    }
    return bounds;
}

void TCondFormats::DropEmpty() {
    std::erase_if(FItems, [](const TCondFormat& Format) { return Format.Areas.Count() == 0; });
}

void TCondFormats::FollowShift(const TCellShift& Shift) {
    for (TCondFormat& format : FItems)
        FollowCells(format.Areas, Shift);
    DropEmpty();
}

void TCondFormats::CopyBlock(const TRangeRect& Source, int RowOffset, int ColumnOffset) {
    for (TCondFormat& format : FItems)
        CopyCells(format.Areas, Source, RowOffset, ColumnOffset);
    DropEmpty();
}
