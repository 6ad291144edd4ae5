#pragma once

#include "data/db/data_source.h"
#include "foundation/widgets/qz_time_edit.h"
#include "ui/grid/editors/qz_edit_menu.h"
#include "ui/grid/editors/qz_typed_refusal.h"

#include <QPointer>

// The time edit bound to a date-time field: it shows the time of the current record's value and writes
// an edited time back while keeping the value's date. Typing is possible only while the dataset edits.
class TQzDBTimeEdit : public TQzTimeEdit {
public:
    explicit TQzDBTimeEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzDBTimeEdit() override;

    QString DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& Value) { FDataLink.SetFieldName(Value); }
    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* Value) { FDataLink.SetDataSource(Value); }
    bool ReadOnly() const { return FDataLink.ReadOnly; }
    void SetReadOnly(bool Value) { FDataLink.ReadOnly = Value; }
    TFieldDataLink& DataLink() { return FDataLink; }
    TField* Field() const { return FDataLink.Field(); }

    TNotifyEvent OnExit;
    // Raises "Geçersiz saat" for a typed time that does not exist; the text stays as typed.
    void CheckTypedTime();
    // Whether the text is a time that does not exist (24:00, 12:60).
    bool HoldsRefused() const { return !InRange(); }
    // Shows the field's value again, dropping what was typed.
    void Restore();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // The middle button pastes the X selection the way of any paste.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // A paste, cut or delete however asked: the record goes into edit first, as for a typed key.
    void ClipboardEdit(TQzClipboardEdit What);
    // The pasted text typed key by key over the selection.
    void Paste(const QString& Text);
    // The selected places blanked, the separators kept.
    void EraseSelection();
    void DataChange();
    void EditingChange();
    void UpdateData();
    // The first part of a key: Delete and Shift+Insert start editing.
    void KeyDown(QKeyEvent* e);
    // The second: digits and the editing keys start editing, "T" puts in the current date and time.
    bool KeyPress(QKeyEvent* e);

    TFieldDataLink FDataLink;
    TQzTypedRefusal FRefusal{this};
};
