/*
 * Binds a tristate check box in a grid cell to one field through a data link. Each data change
 * from the link calls DataChange, which maps the field's value to a check state. A click goes
 * through nextCheckState, which puts the record into edit, writes the new value and then reads the
 * field back. Events and keys go first to the grid's key helper FDBGrid, and the wheel goes only
 * to it.
 */
#include "ui/grid/editors/qz_dg_check_box.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/safe_call.h"
#include "ui/grid/grid_safe_call.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/flag_guard.h"

#include <QKeyEvent>
#include <QWheelEvent>

TQzDGCheckBox::TQzDGCheckBox(TComponent* AOwner, TQZRXDBGrid* DBGrid)
    : QCheckBox(DBGrid), TComponent(AOwner), FDBGrid(DBGrid) {
    setObjectName(QStringLiteral("FDGCheckBox"));
    // Tristate is needed so that the grey state can show a null or unknown value; the override of
    // nextCheckState keeps clicks from ever choosing it.
    setTristate(true);
    setAutoFillBackground(true);
    FDataLink.Control = this;
    FDataLink.OnDataChange = [this](TObject*) { DataChange(); };
}

TQzDGCheckBox::~TQzDGCheckBox() {
    FDataLink.OnDataChange = nullptr;
    FDataLink.SetDataSource(nullptr);
}

void TQzDGCheckBox::DataChange() {
    // FLoading stays set while the state is shown, and nextCheckState does nothing while it is
    // set.
    TFlagGuard loading(FLoading);
    const TField* field = FDataLink.Field();
    // A missing field, a null value or a text matching neither value stays grey. The match ignores
    // case: with ValueChecked "True", "TRUE" checks the box and "yes" leaves it grey.
    Qt::CheckState state = Qt::PartiallyChecked;
    if (field && !field->IsNull()) {
        if (field->DataType() == TFieldType::ftBoolean)
            state = field->AsBoolean() ? Qt::Checked : Qt::Unchecked;
        else if (field->AsString().compare(ValueChecked, Qt::CaseInsensitive) == 0)
            state = Qt::Checked;
        else if (field->AsString().compare(ValueUnchecked, Qt::CaseInsensitive) == 0)
            state = Qt::Unchecked;
    }
    setCheckState(state);
}

// A click checks a grey or unchecked box and unchecks a checked one, and the record takes it at once.
void TQzDGCheckBox::nextCheckState() {
    if (FLoading)
        return;
    GridSafeCall([&] {
        TField* field = FDataLink.Field();
        // When there is no field or the record cannot go into edit, nothing is written; the
        // DataChange below still shows the unchanged value.
        if (!field || !FDataLink.Edit())
            return;
        // A grey or unchecked box becomes checked (true) and a checked box becomes unchecked
        // (false).
        const bool checked = checkState() != Qt::Checked;
        if (field->DataType() == TFieldType::ftBoolean)
            field->SetAsBoolean(checked);
        else
            field->SetAsString(checked ? ValueChecked : ValueUnchecked);
    });
    // The base class's nextCheckState is never called, so the box changes only here, by re-reading
    // the field.
    DataChange();
}

bool TQzDGCheckBox::event(QEvent* e) {
    // TakeTab sees every event first; an event it takes never reaches QCheckBox.
    return FDBGrid.TakeTab(this, e, nullptr) || QCheckBox::event(e);
}

void TQzDGCheckBox::wheelEvent(QWheelEvent* e) {
    FDBGrid.Wheel(e);
}

void TQzDGCheckBox::keyPressEvent(QKeyEvent* e) {
    if (FDBGrid.HandBack(e, nullptr))
        return;
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        e->accept(); // taken, so that they never move the focus to a neighbour
        return;
    }
    QCheckBox::keyPressEvent(e);
}
