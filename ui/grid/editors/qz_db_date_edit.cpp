#include "ui/grid/editors/qz_db_date_edit.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/safe_call.h"
#include "ui/shell/flag_guard.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
const QDate EmptyDate(1899, 12, 30);

bool Editing(TDataSet* DataSet) {
    return DataSet &&
           (DataSet->State() == TDataSetState::dsEdit || DataSet->State() == TDataSetState::dsInsert);
}
} // namespace

TQzDBDateEdit::TQzDBDateEdit(QWidget* AParent, TComponent* AOwner) : QDateEdit(AParent), TComponent(AOwner) {
    setCalendarPopup(true);
    setMinimumDate(EmptyDate);
    setSpecialValueText(QStringLiteral(" "));
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setDate(EmptyDate);
    FDataLink.Control = this;
    FDataLink.OnDataChange = [this](TObject*) { DataChange(); };
    FDataLink.OnUpdateData = [this](TObject*) { UpdateData(); };
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!FLoading)
            FDataLink.Modified(true);
    });
    // A typed day the edit does not take as a date (31.04.2024) changes no date, but the record must not
    // be posted past it.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!FLoading)
            FDataLink.Modified(true);
    });
}

TQzDBDateEdit::~TQzDBDateEdit() {
    FDataLink.OnDataChange = nullptr;
    FDataLink.OnUpdateData = nullptr;
    FDataLink.SetDataSource(nullptr);
}

TDateTime TQzDBDateEdit::Date() const {
    return date() <= EmptyDate ? 0 : QDateToDateTime(date());
}

void TQzDBDateEdit::SetDate(TDateTime Value) {
    setDate(Value == 0 ? EmptyDate : DateTimeToQDate(Value));
}

bool TQzDBDateEdit::CalendarOpen() const {
    return calendarWidget() && calendarWidget()->isVisible();
}

// The same day shown again is left alone: the first typed key puts the record into edit, which tells
// every control again, and setting the text would lose the selection the key is typed over.
void TQzDBDateEdit::DataChange() {
    TFlagGuard loading(FLoading);
    TField* field = FDataLink.Field();
    const TDateTime day = field && !field->IsNull() ? std::trunc(field->AsDateTime()) : 0;
    if (day != Date() || (day == 0 && date() != EmptyDate)) {
        FTyped.clear();
        SetDate(day);
    }
}

// The edit's own reading would make 31.04 the 30th and drop 00.00.0000: the text is read as typed.
void TQzDBDateEdit::CheckTypedDate() {
    const QString text = FTyped.isEmpty() ? lineEdit()->text().trimmed() : FTyped;
    // A place typed short ("3.01.2020") is the edit's to read, as it always did.
    if (text.size() != displayFormat().size() || QDate::fromString(text, displayFormat()).isValid())
        return;
    ShowTyped();
    FRefusal.Raise(text, QStringLiteral("Geçersiz tarih: %1").arg(text));
}

// The edit corrects what it reads as it goes (31.04 becomes the 30th once a year digit is typed) and
// refuses the digits of 00.00.0000. A place typed in full is kept as typed instead, so that the text
// reaches the commit, which refuses it in words.
QValidator::State TQzDBDateEdit::validate(QString& Input, int& Pos) const {
    QString corrected = Input;
    int pos = Pos;
    const QValidator::State state = QDateEdit::validate(corrected, pos);
    const QStringList places = displayFormat().split(QLatin1Char('.'));
    const QStringList typed = Input.split(QLatin1Char('.'));
    bool shape = typed.size() == places.size();
    bool kept = true; // every place typed in full is the same after the correction
    const QStringList after = corrected.split(QLatin1Char('.'));
    for (qsizetype i = 0; shape && i < typed.size(); ++i) {
        shape = !typed[i].isEmpty() && typed[i].size() <= places[i].size() &&
                std::all_of(typed[i].begin(), typed[i].end(), [](QChar c) { return c.isDigit(); });
        if (shape && typed[i].size() == places[i].size())
            kept = kept && state != QValidator::Invalid && i < after.size() && after[i] == typed[i];
    }
    if (shape && !kept)
        return QValidator::Intermediate;
    Input = corrected;
    Pos = pos;
    return state;
}

// The edit shows its last date again on some of its own events (taking the focus, being laid anew).
void TQzDBDateEdit::ShowTyped() {
    if (FTyped.isEmpty() || lineEdit()->text() == FTyped)
        return;
    const QSignalBlocker block(lineEdit());
    lineEdit()->setText(FTyped);
}

void TQzDBDateEdit::focusInEvent(QFocusEvent* e) {
    QDateEdit::focusInEvent(e);
    ShowTyped();
}

// The day changes; a date-time field keeps its time, so that leaving the edit loses nothing.
void TQzDBDateEdit::UpdateData() {
    TField* field = FDataLink.Field();
    if (!field || !Editing(field->DataSet()))
        return;
    CheckTypedDate();
    const TDateTime day = Date();
    if (day == 0) {
        field->Clear();
        return;
    }
    const TDateTime time = field->IsNull() || field->DataType() == TFieldType::ftDate
                               ? 0
                               : std::fabs(field->AsDateTime() - std::trunc(field->AsDateTime()));
    field->SetAsDateTime(day + time);
}

void TQzDBDateEdit::CommitDate() {
    CheckTypedDate();
    interpretText();
    if (FDataLink.Modified())
        FDataLink.UpdateRecord();
}

void TQzDBDateEdit::keyPressEvent(QKeyEvent* e) {
    const bool edits = !e->text().isEmpty() || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace ||
                       e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    if (edits && !(e->modifiers() & Qt::ControlModifier)) {
        bool editing = false;
        SafeCall([&] { editing = FDataLink.Edit(); });
        if (!editing) {
            e->accept(); // nothing is typed into a record that cannot be edited
            return;
        }
    }
    const QString typed = e->text();
    const bool digit = !typed.isEmpty() && typed[0].isDigit();
    // A separator typed right after a place filled up (and the edit moved on by itself) is taken as
    // already done: "15.03.2031" fills day, month and year as "15032031" does.
    if (!typed.isEmpty() && !digit && typed[0].isPunct()) {
        // Otherwise the separator moves to the next place itself: the edit's own move would read the
        // text and correct a day that does not exist.
        if (!std::exchange(FMovedOn, false)) {
            const QString shown = lineEdit()->text();
            const qsizetype from = shown.indexOf(typed[0], lineEdit()->cursorPosition());
            if (from >= 0) {
                const qsizetype to = shown.indexOf(typed[0], from + 1);
                lineEdit()->setSelection(int(from + 1), int((to < 0 ? shown.size() : to) - from - 1));
            }
        }
        e->accept();
        return;
    }
    // Typing over the whole text (after Ctrl+A or a click that selected it all) starts at the first
    // place: the edit would otherwise refuse the first digits as a whole date and keep the old day.
    if (digit && !lineEdit()->text().isEmpty() && lineEdit()->selectedText() == lineEdit()->text())
        setSelectedSection(sectionAt(0));
    const int section = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    FMovedOn = digit && currentSectionIndex() != section;
    // A text typed in full that names no day is what the commit refuses, whatever the edit shows later.
    const QString shown = lineEdit()->text();
    const bool full = shown.size() == displayFormat().size() && !shown.contains(QLatin1Char(' '));
    FTyped = full && !QDate::fromString(shown, displayFormat()).isValid() ? shown : QString();
}

// A day that does not exist keeps the focus here with the text as typed (the edit's own leaving would
// correct it).
void TQzDBDateEdit::focusOutEvent(QFocusEvent* e) {
    bool refused = false;
    // The window losing its activation (to the message box, say) or a pop-up is no leaving.
    const bool leaving = e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
    SafeCall([&] {
        refused = leaving;
        if (leaving)
            CheckTypedDate();
        refused = false;
    });
    if (refused) {
        FRefusal.KeepFocus();
        return;
    }
    QDateEdit::focusOutEvent(e);
    SafeCall([&] { CommitDate(); });
}
