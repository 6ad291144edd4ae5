#pragma once

#include "data/db/data_source.h"
#include "platform/component.h"
#include "platform/date_time.h"
#include "ui/grid/editors/qz_edit_menu.h"
#include "ui/grid/editors/qz_typed_refusal.h"

#include <QDateEdit>

// A date edit bound to a field with a drop-down calendar, its places in the order of the settings' short
// date format (as the cells show dates). An empty field shows an empty edit (the date 0, 30.12.1899,
// stands for it). The typed date goes into the field when the edit is left: a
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
    TFieldDataLink& DataLink() { return FDataLink; }

    // The date shown, 0 when the edit is empty.
    TDateTime Date() const;
    void SetDate(TDateTime Value);
    // Takes the typed text as the date and writes it into the field when it was changed and the
    // dataset is editing (what leaving the edit does).
    void CommitDate();
    bool CalendarOpen() const;
    // Raises "Geçersiz tarih" for a typed day that does not exist (31.04.2024, 00.00.0000) or a text
    // left half typed; the text stays as typed.
    void CheckTypedDate();
    // Whether the shown date was changed since the field's value was last shown.
    bool Modified() const { return FDataLink.Modified(); }
    // Whether the text names no day (what the commit refuses), a text left half typed included.
    bool HoldsRefused() const { return Refused(TypedText()); }
    // Shows the field's value again, dropping what was typed.
    void Restore();
    // The width at which the edit shows any date of its format whole beside its drop-down button.
    int WholeTextWidth() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    QValidator::State validate(QString& Input, int& Pos) const override;
    void focusOutEvent(QFocusEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    // Nothing steps the date: not the wheel, the page keys nor the menu.
    StepEnabled stepEnabled() const override { return StepNone; }
    void contextMenuEvent(QContextMenuEvent* e) override;
    // The line edit's pasting of the X selection (the middle button) goes the way of any paste.
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void DataChange();
    void UpdateData();
    // A day chosen in the calendar.
    void Picked();
    // Shows the refused text again where the edit put its last date back.
    void ShowTyped();
    // The text as the commit reads it: the refused text kept, else the one shown.
    QString TypedText() const;
    // A paste, cut or delete however asked: the record goes into edit first, as for a typed key.
    void ClipboardEdit(TQzClipboardEdit What);
    void Paste(const QString& Text);
    void TypeInPlaces(QChar Typed);
    void Erase(bool Backwards);
    void WriteTyped(const QString& Text, int Start, int Length);
    // The text the edit shows for its date.
    QString DayText() const;
    // What stands between the places of the date (the settings' date separator).
    QChar Separator() const;
    void FollowFormat();
    // Whether the text names no day the edit can take (an empty text clears the field).
    bool Refused(const QString& Text) const;

    TFieldDataLink FDataLink;
    bool FLoading = false;
    bool FMovedOn = false;  // the last digit filled a place and the edit moved to the next one
    bool FStarting = false; // the record goes into edit for a day already chosen: keep it on show
    QString FTyped;         // a typed text that names no day, until it is typed over or the record moves
    TQzTypedRefusal FRefusal{this};
};
