#pragma once

#include "data/db/data_source.h"
#include "platform/component.h"
#include "ui/grid/editors/qz_cell_editor_keys.h"

#include <QCheckBox>

// The grid's in-cell check box for the fields listed in BoolControlsList. It is checked when the field
// holds ValueChecked (a Boolean field: when it is true), unchecked for ValueUnchecked and grey for
// anything else; a click writes the value into the record at once. Tab and Enter move the grid to its
// next column, the up and down arrows move it a record; the arrows never move the focus elsewhere. The
// wheel scrolls the grid.
class TQzDGCheckBox : public QCheckBox, public TComponent {
public:
    TQzDGCheckBox(TComponent* AOwner, TQZRXDBGrid* DBGrid);
    ~TQzDGCheckBox() override;

    QString ValueChecked = QStringLiteral("True");
    QString ValueUnchecked = QStringLiteral("False");
    QString DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& Value) { FDataLink.SetFieldName(Value); }
    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* Value) { FDataLink.SetDataSource(Value); }
    TField* Field() const { return FDataLink.Field(); }
    // A check box over a read-only column shows the value and does not change it.
    bool ReadOnly() const { return FDataLink.ReadOnly; }
    void SetReadOnly(bool Value) { FDataLink.ReadOnly = Value; }
    // Shows the field's value again (after the values were changed).
    void DataChange();

    TQzCellEditorKeys FDBGrid;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void nextCheckState() override;

private:
    bool FLoading = false;
    TFieldDataLink FDataLink;
};
