#include "ui/grid/qz_db_time_edit.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/date_time.h"
#include "platform/safe_call.h"
#include "ui/grid/grid_safe_call.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>

TQzDBTimeEdit::TQzDBTimeEdit(QWidget* AParent, TComponent* AOwner) : TQzTimeEdit(AParent, AOwner) {
    setReadOnly(true);
    FDataLink.Control = this;
    FDataLink.OnDataChange = [this](TObject*) { DataChange(); };
    FDataLink.OnEditingChange = [this](TObject*) { EditingChange(); };
    FDataLink.OnUpdateData = [this](TObject*) { UpdateData(); };
    connect(this, &QLineEdit::textEdited, this, [this] { FDataLink.Modified(true); });
    setAcceptDrops(false); // a dropped text would go in raw, past the places
}

TQzDBTimeEdit::~TQzDBTimeEdit() {
    FDataLink.OnDataChange = nullptr;
    FDataLink.OnEditingChange = nullptr;
    FDataLink.OnUpdateData = nullptr;
    FDataLink.SetDataSource(nullptr);
}

// The same time shown again is left alone, so that the text a key is typed over stays selected.
void TQzDBTimeEdit::DataChange() {
    TField* field = FDataLink.Field();
    const TDateTime time = field && !field->IsNull() ? field->AsDateTime() : 1.0;
    if (!InRange()) { // a time refused (24:00) gives way to the field's
        SetTime(time);
        return;
    }
    if (time == 1.0 || GetTime() == 1.0) {
        if (time != GetTime())
            SetTime(time);
        return;
    }
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(time, h, m, s, ms);
    if (TimeFormat() == TQzTimeFormat::AtfSSDD)
        s = 0;
    if (EncodeTime(h, m, s, 0) != GetTime())
        SetTime(time);
}

void TQzDBTimeEdit::Restore() {
    TField* field = FDataLink.Field();
    SetTime(field && !field->IsNull() ? field->AsDateTime() : 1.0);
    FDataLink.Modified(false);
}

void TQzDBTimeEdit::EditingChange() {
    setReadOnly(!FDataLink.Editing());
}

void TQzDBTimeEdit::CheckTypedTime() {
    if (!InRange())
        FRefusal.Raise(text(), QStringLiteral("Geçersiz saat: %1").arg(text()));
}

// The field keeps its day and takes the edited time; an edit without digits empties it. A time left half
// typed ("1_:__") is completed as leaving the edit completes it, whatever writes the record (Enter, a post
// of the window): one reading on every path.
void TQzDBTimeEdit::UpdateData() {
    TField* field = FDataLink.Field();
    // A record no longer being edited (deleted or cancelled meanwhile) takes nothing.
    const TDataSet* ds = field ? field->DataSet() : nullptr;
    if (!ds || (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert))
        return;
    CheckTypedTime();
    Normalize();
    const QString shown = text();
    const bool digits = std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); });
    const TDateTime time = GetTime();
    FRefusal.Write(shown, [&] {
        if (digits && time != 1.0) {
            const TDateTime day = field->IsNull() ? 0 : std::trunc(field->AsDateTime());
            field->SetAsDateTime(day + time);
        } else {
            field->Clear();
        }
    });
}

void TQzDBTimeEdit::KeyDown(QKeyEvent* e) {
    if (ReadOnly())
        return;
    const bool shiftInsert = e->key() == Qt::Key_Insert && (e->modifiers() & Qt::ShiftModifier);
    if (e->key() == Qt::Key_Delete || shiftInsert)
        FDataLink.Edit();
}

bool TQzDBTimeEdit::KeyPress(QKeyEvent* e) {
    const QString typed = e->text();
    const QChar c = typed.isEmpty() ? QChar() : typed[0];
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->key() == Qt::Key_Backspace || (ctrl && (e->key() == Qt::Key_V || e->key() == Qt::Key_X)) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
        FDataLink.Edit();
        return true;
    }
    if (c == QLatin1Char('T') || c == QLatin1Char('t')) {
        TDataSource* source = FDataLink.DataSource();
        if (source && source->DataSet() && FDataLink.Edit())
            source->DataSet()->FieldByName(DataField())->SetAsDateTime(Now());
        return false; // the key itself is dropped
    }
    return true;
}

void TQzDBTimeEdit::keyPressEvent(QKeyEvent* e) {
    // A text pasted or cut puts the record into edit as typing does; the line edit's own pasting would
    // take the text as it is, letters and all, and shift the places.
    if (const auto edit = ClipboardEditOfKey(*e)) {
        e->accept();
        ClipboardEdit(*edit);
        return;
    }
    bool pass = true;
    GridSafeCall([&] {
        KeyDown(e);
        pass = KeyPress(e);
    });
    // Nothing is typed into a record that is not being edited.
    const bool edits = IsTyping(e) || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace;
    if (!pass || (isReadOnly() && edits)) {
        e->accept();
        return;
    }
    if (edits)
        FDataLink.Modified(true);
    TQzTimeEdit::keyPressEvent(e);
}

void TQzDBTimeEdit::ClipboardEdit(TQzClipboardEdit What) {
    bool editing = false;
    GridSafeCall([&] { editing = !ReadOnly() && FDataLink.Edit() && !isReadOnly(); });
    if (!editing)
        return;
    switch (What) {
    case TQzClipboardEdit::Paste:
    case TQzClipboardEdit::PasteSelection:
        Paste(PastedText(What));
        break;
    case TQzClipboardEdit::Cut:
        if (hasSelectedText())
            QGuiApplication::clipboard()->setText(selectedText());
        [[fallthrough]];
    case TQzClipboardEdit::Delete:
        EraseSelection();
        break;
    }
    FDataLink.Modified(true);
}

// Each character goes through the keys' own handling: digits fill the places from the selection on, a
// separator moves to the next part and every other character is dropped, so that "1745" is 17:45 and
// "saat 10" is 10:__ as typing them gives.
void TQzDBTimeEdit::Paste(const QString& Text) {
    for (const QChar c : Text) {
        const int key = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? Qt::Key_0 + (c.unicode() - '0')
                                                                       : int(Qt::Key_unknown);
        QKeyEvent typed(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        TQzTimeEdit::keyPressEvent(&typed);
    }
}

void TQzDBTimeEdit::EraseSelection() {
    if (!hasSelectedText())
        return;
    QString shown = text();
    const int from = selectionStart();
    const int to = std::min(from + int(selectedText().size()), int(shown.size()));
    for (int i = from; i < to; ++i)
        if (shown[i] != TimeSeperator())
            shown[i] = MaskChar();
    setText(shown);
    setCursorPosition(from);
}

// The edit is read-only only until the record goes into edit, which the menu's Paste and Cut do as
// their keys do: the menu offers them as for an edit that can be typed into.
void TQzDBTimeEdit::contextMenuEvent(QContextMenuEvent* e) {
    const bool untilEditing =
        isReadOnly() && !ReadOnly() && FDataLink.DataSet() && FDataLink.DataSet()->CanModify();
    if (untilEditing)
        setReadOnly(false);
    const QPointer<TQzDBTimeEdit> self(this);
    ExecEditMenu(*this, e->globalPos(), [this](TQzClipboardEdit What) { ClipboardEdit(What); });
    if (self && untilEditing)
        setReadOnly(!FDataLink.Editing());
    e->accept();
}

void TQzDBTimeEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton) {
        e->accept();
        return;
    }
    TQzTimeEdit::mousePressEvent(e);
}

void TQzDBTimeEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::MiddleButton) {
        TQzTimeEdit::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    if (QGuiApplication::clipboard()->supportsSelection())
        ClipboardEdit(TQzClipboardEdit::PasteSelection);
}

// Leaving the edit normalises the typed time and writes it into the record; a value the field refuses
// keeps the focus here with the text selected. A time that does not exist keeps it with the text as
// typed, not normalised. The window losing its activation leaves the text as it is.
void TQzDBTimeEdit::focusOutEvent(QFocusEvent* e) {
    if (!TQzTypedRefusal::Leaves(e)) {
        QLineEdit::focusOutEvent(e);
        return;
    }
    bool refused = false;
    if (!isReadOnly())
        GridSafeCall([&] {
            refused = true;
            CheckTypedTime();
            refused = false;
        });
    if (refused) {
        QLineEdit::focusOutEvent(e);
        FRefusal.KeepFocus();
        return;
    }
    TQzTimeEdit::focusOutEvent(e);
    GridSafeCall([&] {
        try {
            FDataLink.UpdateRecord();
        } catch (...) {
            selectAll();
            setFocus();
            throw;
        }
        OnExit(this);
    });
}
