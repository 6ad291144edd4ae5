#include "ui/grid/editors/qz_db_date_edit.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/safe_call.h"
#include "ui/shell/flag_guard.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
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
    if (day != Date() || (day == 0 && date() != EmptyDate))
        SetDate(day);
}

// The day changes; a date-time field keeps its time, so that leaving the edit loses nothing.
void TQzDBDateEdit::UpdateData() {
    TField* field = FDataLink.Field();
    if (!field || !Editing(field->DataSet()))
        return;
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
    if (!typed.isEmpty() && !digit && typed[0].isPunct() && std::exchange(FMovedOn, false)) {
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
}

void TQzDBDateEdit::focusOutEvent(QFocusEvent* e) {
    QDateEdit::focusOutEvent(e);
    SafeCall([&] { CommitDate(); });
}
