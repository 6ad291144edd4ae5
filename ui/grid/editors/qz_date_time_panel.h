#pragma once

#include <QGroupBox>

class TField;
class TDataSource;
class TQzDBDateEdit;
class TQzDBTimeEdit;
class TQzGenelCmp;

// The date-and-time panel of the grid: a date edit and a time edit on one date-time field, for the
// fields listed in TStampControlsList, shown in a window of its own until the user closes it.
class TQzDateTimePanel : public QGroupBox {
public:
    explicit TQzDateTimePanel(QWidget* Parent = nullptr);

    // Shows the panel for the field with the column's title and returns when its window closes; the
    // date and the time typed go into the field together.
    void Execute(QWidget* Owner, TDataSource* Source, const QString& FieldName, const QString& Title,
                 const TQzGenelCmp* Genel);

    TQzDBDateEdit* sDBDateEdit1;
    TQzDBTimeEdit* QzDBTimeEdit1;

private:
    void Bind(TDataSource* Source, const QString& FieldName);
    void Commit();
};
