#pragma once

#include "data/db/data_source.h"
#include "platform/event.h"

#include <QPlainTextEdit>

// A memo bound to a text field of a data source: it shows the current record's text and writes what
// the user typed back into the field when the record is updated. However the text changes (keys, the
// right-click menu, the middle button, a drop, undo), the record goes into edit for it; a record that
// cannot be edited shows its text again.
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
    void TextChanged();

    TFieldDataLink FDataLink;
    bool FLoading = false;
    bool FStarting = false; // the record goes into edit for a text already changed: keep it
};
