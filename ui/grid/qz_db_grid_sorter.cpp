/*
 * Checks that the three links and the grid's dataset are all present.
 */
#include "ui/grid/qz_db_grid_sorter.h"

#include "foundation/widgets/qz_lang_combo_box.h"
#include "ui/grid/qz_rx_db_grid.h"

bool TQzDBGridSorter::Ready() const {
    return FilterAction && SortCombo && DescCheck && FGrid.DataSet();
}
