#pragma once

#include "data/db/data_source.h"
#include "platform/event.h"

#include <QPlainTextEdit>

// A memo bound to a text field of a data source: it shows the current record's text and writes what
// the user typed back into the field when the record is updated.
class TQzDBMemo : public QPlainTextEdit, public TObject {
public:
    explicit TQzDBMemo(QWidget* Parent = nullptr);
    ~TQzDBMemo() override;

    void Bind(TDataSource* Source, const QString& FieldName);
    TField* Field() const { return FDataLink.Field(); }
    // Writes a pending edit into the field.
    void UpdateRecord();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TFieldDataLink FDataLink;
    bool FLoading = false;
};
