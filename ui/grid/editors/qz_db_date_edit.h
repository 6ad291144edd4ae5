#pragma once

#include "data/db/data_source.h"
#include "platform/component.h"
#include "platform/date_time.h"

#include <QDateEdit>

// A date edit bound to a field with a drop-down calendar. An empty field shows an empty edit (the
// date 0, 30.12.1899, stands for it). The typed date goes into the field when the edit is left: a
// date-time field keeps its time of day, the date 0 clears the field. Typing is possible only while
// the dataset can edit.
class TQzDBDateEdit : public QDateEdit, public TComponent {
public:
    explicit TQzDBDateEdit(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzDBDateEdit() override;

    QString DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& Value) { FDataLink.SetFieldName(Value); }
    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* Value) { FDataLink.SetDataSource(Value); }
    TField* Field() const { return FDataLink.Field(); }

    // The date shown, 0 when the edit is empty.
    TDateTime Date() const;
    void SetDate(TDateTime Value);
    // Takes the typed text as the date and writes it into the field when it was changed and the
    // dataset is editing (what leaving the edit does).
    void CommitDate();
    bool CalendarOpen() const;
    // Whether the shown date was changed since the field's value was last shown.
    bool Modified() const { return FDataLink.Modified(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void DataChange();
    void UpdateData();

    TFieldDataLink FDataLink;
    bool FLoading = false;
    bool FMovedOn = false; // the last digit filled a place and the edit moved to the next one
};
