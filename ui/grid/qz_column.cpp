/*
 * Each column keeps only its logical index into the grid's source model and reads its place, width
 * and visibility back from the grid's horizontal header, so the header stays the one record of
 * them; the field is looked up through the model on every call.
 */
#include "ui/grid/qz_column.h"

#include "data/db/dataset_table_model.h"
#include "data/db/field.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QHeaderView>

TQzColumn::TQzColumn(TQZRXDBGrid& Grid, int Logical, TQzColumnLook ALook)
    : Look(std::move(ALook)), FGrid(Grid), FLogical(Logical) {
    const TField* field = Field();
    FFieldName = field ? field->FieldName() : QString();
}

TField* TQzColumn::Field() const {
    return FGrid.SourceModel() ? FGrid.SourceModel()->FieldAt(FLogical) : nullptr;
}

QString TQzColumn::FieldName() const {
    const TField* field = Field();
    return field ? field->FieldName() : FFieldName;
}

int TQzColumn::Index() const {
    return FGrid.horizontalHeader()->visualIndex(FLogical);
}

void TQzColumn::SetIndex(int Value) {
    FGrid.GridColumns().Move(Index(), Value);
}

int TQzColumn::Width() const {
    return Visible() ? FGrid.horizontalHeader()->sectionSize(FLogical) : FHiddenWidth;
}

void TQzColumn::SetWidth(int Value) {
    // Negative widths become 0; the value is also kept so that Width can report it while the
    // section is hidden.
    FHiddenWidth = std::max(Value, 0);
    FGrid.horizontalHeader()->resizeSection(FLogical, FHiddenWidth);
}

bool TQzColumn::Visible() const {
    return !FGrid.isColumnHidden(FLogical);
}

void TQzColumn::SetVisible(bool Value) {
    if (Value == Visible())
        return;
    if (!Value)
        FHiddenWidth = FGrid.horizontalHeader()->sectionSize(FLogical);
    FGrid.setColumnHidden(FLogical, !Value);
    if (Value)
        FGrid.horizontalHeader()->resizeSection(FLogical, FHiddenWidth);
}
