/*
 * Searches the grid's string cells for text, comparing upper-cased with QzUpperCase. It walks the
 * columns within a record, then moves to the next or prior record, starting from the selected
 * column. The dataset stays on the found record; otherwise TQzDataSetWalk restores the start.
 * FindFirst and LastFoundIndex carry state between calls, and TextChanged, or switching to another
 * grid, resets them.
 */
#include "ui/grid/qz_grid_search.h"

#include "data/db/field.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/flag_guard.h"

void TQzGridSearch::SetGrid(TQZRXDBGrid* Grid) {
    if (Grid != FGrid)
        TextChanged();
    FGrid = Grid;
}

void TQzGridSearch::TextChanged() {
    FindFirst = true;
    LastFoundIndex = -1;
}

bool TQzGridSearch::Hit(int Place, const QString& Pattern) const {
    const TQzColumn* column = FGrid->GridColumns().Items(Place);
    const TField* field = column ? column->Field() : nullptr;
    // Only string and wide-string fields are searched; other columns never match.
    if (!field ||
        !(field->InheritsFrom(TFieldType::ftString) || field->InheritsFrom(TFieldType::ftWideString)))
        return false;
    return TQzGenelCmp::QzUpperCase(field->Text()).contains(Pattern);
}

bool TQzGridSearch::Search(const QString& Text, bool Forward) {
    TQZRXDBGrid* grid = FGrid;
    // FFinding blocks a second search started while Pump handles messages during the walk.
    if (FFinding || !grid || !grid->DataSetActive() || Text.trimmed().isEmpty())
        return false;
    TDataSet* ds = grid->DataSet();
    const QString pattern = TQzGenelCmp::QzUpperCase(Text);
    const int last = grid->GridColumns().Count() - 1;
    FIsStop = false;
    TFlagGuard finding(FFinding);
    bool found = false;
    {
        TQzDataSetWalk walk(grid, ds, TQzDataSetWalk::RestorePosition);
        int column = grid->SelectedIndex();
        if (Forward) {
            if (column < 0)
                column = 0;
            // The first forward search starts at the first record. Later ones start one column
            // past the selection, which is the previous hit.
            if (FindFirst)
                ds->First();
            else
                ++column;
        } else if (--column < 0 && grid->SelectedIndex() < 0) {
            column = last;
        }
        while (!found) {
            if (Forward)
                for (; column <= last && !found; ++column)
                    found = Hit(column, pattern);
            else
                for (; column >= 0 && !found; --column)
                    found = Hit(column, pattern);
            if (found || FIsStop)
                break;
            if (Forward) {
                ds->Next();
                if (ds->Eof())
                    break;
                column = 0;
            } else {
                ds->Prior();
                if (ds->Bof())
                    break;
                column = last;
            }
            if (!walk.Pump())
                return false; // the window went away: nothing of it is touched again
        }
        if (found) {
            // The loop's step ran once past the hit, so it is undone here. For example, a forward
            // hit at column 3 leaves column at 4, and 3 is stored.
            LastFoundIndex = Forward ? column - 1 : column + 1;
            // Without KeepPosition the walk would move the dataset back to where the search began.
            walk.KeepPosition();
            walk.SetCallAfterScroll(true);
        } else {
            LastFoundIndex = -1;
        }
    }
    if (found)
        grid->SetSelectedIndex(LastFoundIndex);
    FindFirst = false;
    FIsStop = false;
    return found;
}
