/*
 * Binds a plain-text edit to one field through a field data link. OnDataChange loads the field's
 * text, and OnUpdateData writes the edit's text back. A textChanged that does not come from
 * loading asks for the record to go into edit. FLoading tells text set from the field apart from
 * text the user changed. FStarting keeps a data change from overwriting text that is already being
 * changed.
 */
#include "ui/grid/qz_db_memo.h"

#include "data/db/field.h"
#include "platform/safe_call.h"
#include "ui/grid/editors/qz_change_edit.h"
#include "ui/grid/grid_safe_call.h"
#include "ui/shell/flag_guard.h"

#include <QKeyEvent>
#include <QTimer>

TQzDBMemo::TQzDBMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
    setObjectName(QStringLiteral("MemoBLOB"));
    FDataLink.Control = this;
    FDataLink.OnDataChange = [this](TObject*) {
        if (FStarting)
            return;
        // The guard keeps the textChanged from setPlainText from being taken as the user's change.
        TFlagGuard loading(FLoading);
        TField* field = FDataLink.Field();
        setPlainText(field ? field->AsString() : QString());
    };
    FDataLink.OnUpdateData = [this](TObject*) {
        if (TField* field = FDataLink.Field())
            field->SetAsString(toPlainText());
    };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!FLoading)
            GridSafeCall([&] { TextChanged(); });
    });
}

TQzDBMemo::~TQzDBMemo() {
    // The handlers capture this. Clearing them keeps the link from calling into a memo that is
    // being destroyed while the link itself is torn down.
    FDataLink.OnDataChange = nullptr;
    FDataLink.OnUpdateData = nullptr;
}

void TQzDBMemo::Bind(TDataSource* Source, const QString& FieldName) {
    FDataLink.SetDataSource(Source);
    FDataLink.SetFieldName(FieldName);
    // Reset loads the newly bound field's text at once.
    FDataLink.Reset();
}

void TQzDBMemo::TextChanged() {
    // Once the change that got here is done with, a record that was not put into edit shows its text.
    if (EditForChange(FDataLink, FStarting, !isReadOnly(),
                      [this] { QTimer::singleShot(0, this, [this] { FDataLink.Reset(); }); }))
        FDataLink.Modified(true);
}

void TQzDBMemo::UpdateRecord() {
    // Only text that was changed, in a record that is being edited, is written.
    if (FDataLink.Modified() && FDataLink.Editing())
        FDataLink.UpdateRecord();
}

// Typing puts the record into edit state first; a record that cannot be edited takes no typing.
void TQzDBMemo::keyPressEvent(QKeyEvent* e) {
    // Keys that yield text, plus Delete and Backspace, count as edits. Other keys, such as
    // navigation, pass through without touching the record.
    const bool edits = !e->text().isEmpty() || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace;
    if (edits && !isReadOnly()) {
        bool editing = false;
        GridSafeCall([&] { editing = FDataLink.Edit(); });
        if (!editing)
            return;
    }
    QPlainTextEdit::keyPressEvent(e);
}
