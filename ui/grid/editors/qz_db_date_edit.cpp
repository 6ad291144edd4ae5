#include "ui/grid/editors/qz_db_date_edit.h"

#include "data/db/dataset.h"
#include "data/db/field.h"
#include "platform/safe_call.h"
#include "ui/grid/editors/qz_change_edit.h"
#include "ui/grid/grid_safe_call.h"
#include "ui/grid/qz_columns.h"
#include "ui/shell/flag_guard.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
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
    setDisplayFormat(ShortDatePlaces()); // the order the cells show their dates in
    setDate(EmptyDate);
    FDataLink.Control = this;
    FDataLink.OnDataChange = [this](TObject*) { DataChange(); };
    FDataLink.OnUpdateData = [this](TObject*) { UpdateData(); };
    // A day chosen in the calendar (by a click, or its keys) is taken as a typed one; a click on the day
    // already shown as well, where a refused text stands over it. The edit's own readings of a text are
    // not: they change the day only where the text names one.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (FLoading)
            return;
        FDataLink.Modified(true);
        if (CalendarOpen())
            GridSafeCall([&] { Picked(); });
    });
    for (auto signal : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
        connect(calendarWidget(), signal, this, [this] { GridSafeCall([&] { Picked(); }); });
    // A typed day the edit does not take as a date (31.04.2024) changes no date, but the record must not
    // be posted past it.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!FLoading)
            FDataLink.Modified(true);
    });
    lineEdit()->installEventFilter(this);
    lineEdit()->setAcceptDrops(false); // a dropped text would go in raw, past the places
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

// The button and frame as the style lays them beside the text (the same share at any width), the text as
// the line edit lays it out: its margins, 2 pixels each side and the caret.
int TQzDBDateEdit::WholeTextWidth() const {
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.rect.setWidth(200);
    option.editable = true;
    option.subControls = QStyle::SC_ComboBoxEditField;
    const int chrome =
        option.rect.width() -
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
    const QMargins margins = lineEdit()->textMargins();
    const QFontMetrics metrics = lineEdit()->fontMetrics();
    const int text =
        metrics.horizontalAdvance(WithWidestDigits(QDate(2088, 12, 28).toString(displayFormat()), metrics));
    return chrome + margins.left() + margins.right() + 4 + style()->pixelMetric(QStyle::PM_TextCursorWidth) +
           text;
}

bool TQzDBDateEdit::CalendarOpen() const {
    return calendarWidget() && calendarWidget()->isVisible();
}

// The same day shown again is left alone: the first typed key puts the record into edit, which tells
// every control again, and setting the text would lose the selection the key is typed over. A text typed
// but not taken (the record cancelled) gives way to the day.
void TQzDBDateEdit::DataChange() {
    if (FStarting)
        return;
    TFlagGuard loading(FLoading);
    FollowFormat();
    TField* field = FDataLink.Field();
    const TDateTime day = field && !field->IsNull() ? std::trunc(field->AsDateTime()) : 0;
    if (day != Date() || (day == 0 && date() != EmptyDate) || lineEdit()->text() != DayText()) {
        FTyped.clear();
        SetDate(day);
        // The same day set again does not write the text.
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(DayText());
    }
}

// The settings may change after the edit was made (a user's language): it reads dates as the cells show
// them from then on.
void TQzDBDateEdit::FollowFormat() {
    if (const QString places = ShortDatePlaces(); places != displayFormat()) {
        const TFlagGuard loading(FLoading);
        setDisplayFormat(places);
    }
}

QChar TQzDBDateEdit::Separator() const {
    for (const QChar c : displayFormat())
        if (!c.isLetter())
            return c;
    return QLatin1Char('.');
}

QString TQzDBDateEdit::DayText() const {
    return date() <= EmptyDate ? specialValueText() : date().toString(displayFormat());
}

// The edit's own reading would make 31.04 the 30th, drop 00.00.0000 and put the last date back for a
// text left half typed: the text is read as typed.
void TQzDBDateEdit::CheckTypedDate() {
    const QString text = TypedText();
    if (!Refused(text))
        return;
    ShowTyped();
    FRefusal.Raise(text, QStringLiteral("Geçersiz tarih: %1").arg(text));
}

QString TQzDBDateEdit::TypedText() const {
    return FTyped.isEmpty() ? lineEdit()->text().trimmed() : FTyped;
}

void TQzDBDateEdit::Restore() {
    FTyped.clear();
    FMovedOn = false;
    FDataLink.Reset();
}

bool TQzDBDateEdit::Refused(const QString& Text) const {
    if (Text.trimmed().isEmpty())
        return false; // an empty edit clears the field
    QString read = Text;
    int pos = 0;
    if (validate(read, pos) != QValidator::Acceptable)
        return true;
    const QDate day = QDate::fromString(read, displayFormat());
    return !day.isValid() || day < minimumDate() || day > maximumDate();
}

// The edit corrects what it reads as it goes (31.04 becomes the 30th once a year digit is typed) and
// refuses the digits of 00.00.0000. Digits in places (also a text still being typed, "15.0") are kept as
// typed instead, so that the text reaches the commit, which refuses it in words; only a short place the
// edit reads as a date ("3.01.2020") is the edit's to complete.
QValidator::State TQzDBDateEdit::validate(QString& Input, int& Pos) const {
    QString corrected = Input;
    int pos = Pos;
    const QValidator::State state = QDateEdit::validate(corrected, pos);
    const QStringList places = displayFormat().split(Separator());
    const QStringList typed = Input.split(Separator());
    bool shape = typed.size() <= places.size() && Input.contains(QRegularExpression(QStringLiteral("\\d")));
    bool kept = typed.size() == places.size(); // every place there, those typed in full unchanged
    const QStringList after = corrected.split(Separator());
    for (qsizetype i = 0; shape && i < typed.size(); ++i) {
        shape = typed[i].size() <= places[i].size() &&
                std::all_of(typed[i].begin(), typed[i].end(), [](QChar c) { return c.isDigit(); });
        kept = kept && !typed[i].isEmpty() && state != QValidator::Invalid &&
               (typed[i].size() < places[i].size() || (i < after.size() && after[i] == typed[i]));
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
    FollowFormat();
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
    FRefusal.Write(lineEdit()->text(), [&] {
        if (day == 0) {
            field->Clear();
            return;
        }
        const TDateTime time = field->IsNull() || field->DataType() == TFieldType::ftDate
                                   ? 0
                                   : std::fabs(field->AsDateTime() - std::trunc(field->AsDateTime()));
        field->SetAsDateTime(day + time);
    });
}

// The record goes into edit for the day chosen, which stays on show; a refused text gives way to it. A
// record that cannot be edited shows its own day again.
void TQzDBDateEdit::Picked() {
    FTyped.clear();
    FMovedOn = false;
    if (lineEdit()->text() != DayText()) {
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(DayText());
    }
    if (EditForChange(FDataLink, FStarting, true, [this] { Restore(); }))
        FDataLink.Modified(true);
}

void TQzDBDateEdit::CommitDate() {
    CheckTypedDate();
    interpretText();
    if (FDataLink.Modified())
        FDataLink.UpdateRecord();
}

void TQzDBDateEdit::keyPressEvent(QKeyEvent* e) {
    // A text pasted or cut puts the record into edit as typing does; the edit's own pasting would check
    // the text against its places and make 31.04 the 30th.
    if (const auto edit = ClipboardEditOfKey(*e)) {
        e->accept();
        ClipboardEdit(*edit);
        return;
    }
    // A space keeps the day, as in a masked date field: it is no place to type into.
    if (e->key() == Qt::Key_Space && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        return;
    }
    const bool edits = !e->text().isEmpty() || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace ||
                       e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    if (edits && !(e->modifiers() & Qt::ControlModifier)) {
        bool editing = false;
        GridSafeCall([&] { editing = FDataLink.Edit(); });
        if (!editing) {
            e->accept(); // nothing is typed into a record that cannot be edited
            return;
        }
    }
    const QString typed = e->text();
    const bool own = !isReadOnly() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (own && typed.size() == 1 && (typed[0].isDigit() || typed[0].isPunct())) {
        TypeInPlaces(typed[0]);
        e->accept();
    } else if (own && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)) {
        Erase(e->key() == Qt::Key_Backspace);
        e->accept();
    } else {
        FMovedOn = false;
        QDateEdit::keyPressEvent(e);
    }
    // A text that names no day is what the commit refuses, whatever the edit shows later.
    const QString shown = lineEdit()->text();
    FTyped = Refused(shown) ? shown : QString();
}

void TQzDBDateEdit::ClipboardEdit(TQzClipboardEdit What) {
    bool editing = false;
    GridSafeCall([&] { editing = !isReadOnly() && FDataLink.Edit(); });
    if (!editing)
        return;
    QLineEdit* edit = lineEdit();
    switch (What) {
    case TQzClipboardEdit::Paste:
    case TQzClipboardEdit::PasteSelection:
        Paste(PastedText(What));
        break;
    case TQzClipboardEdit::Cut:
        if (edit->hasSelectedText())
            QGuiApplication::clipboard()->setText(edit->selectedText());
        [[fallthrough]];
    case TQzClipboardEdit::Delete:
        if (edit->hasSelectedText())
            Erase(false);
        break;
    }
    FTyped = Refused(edit->text()) ? edit->text() : QString();
}

// A pasted text is read as if typed key by key over the selection: "1.5.2024" and "17052024" give the
// days typing them gives, blanks and line ends copied along are dropped as keys the edit takes nothing
// from, and a day that does not exist is refused by the commit with the text as it stands.
void TQzDBDateEdit::Paste(const QString& Text) {
    FMovedOn = false;
    for (const QChar c : Text.trimmed())
        if (c.isDigit() || c.isPunct())
            TypeInPlaces(c);
}

void TQzDBDateEdit::contextMenuEvent(QContextMenuEvent* e) {
    ExecEditMenu(*lineEdit(), e->globalPos(), [this](TQzClipboardEdit What) { ClipboardEdit(What); });
    e->accept();
}

bool TQzDBDateEdit::eventFilter(QObject* Watched, QEvent* e) {
    if (Watched == lineEdit() &&
        (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonPress) &&
        static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton) {
        if (e->type() == QEvent::MouseButtonRelease && QGuiApplication::clipboard()->supportsSelection())
            ClipboardEdit(TQzClipboardEdit::PasteSelection);
        return true;
    }
    return QDateEdit::eventFilter(Watched, e);
}

// Digits go into the day, month and year places in turn, written as typed: the edit's own typing reads
// each place as it goes and refuses or corrects a day that does not exist (00, 31.04). A place typed in
// full moves on to the next one, as a separator does from a place typed short. Typing over the whole
// text (after Ctrl+A, or into an empty edit) starts again at the first place.
void TQzDBDateEdit::TypeInPlaces(QChar Typed) {
    QLineEdit* edit = lineEdit();
    const QStringList sizes = displayFormat().split(Separator());
    QString text = edit->text();
    const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    if (text.trimmed().isEmpty() || edit->selectedText() == text) {
        if (!Typed.isDigit())
            return; // nothing typed yet to move on from
        text.clear();
    }
    QStringList places = text.isEmpty() ? QStringList{QString()} : text.split(Separator());
    const qsizetype place =
        text.isEmpty() ? 0 : std::min(text.left(at).count(Separator()), places.size() - 1);
    qsizetype start = 0; // where the place starts in the text
    for (qsizetype i = 0; i < place; ++i)
        start += places[i].size() + 1;
    QString& digits = places[place];
    const bool whole = edit->hasSelectedText() && edit->selectedText() == digits;
    qsizetype next = place; // the place the edit goes on to
    bool moved = false;
    if (Typed.isDigit()) {
        if (whole || digits.size() >= sizes.value(place).size())
            digits = Typed;
        else
            digits.insert(std::clamp<qsizetype>(at - start, 0, digits.size()), Typed);
        moved = digits.size() >= sizes.value(place).size();
    } else if (!FMovedOn) {
        // A separator right after a place filled up is taken as already done ("15.03.2031" fills the
        // places as "15032031" does); one after a day or month typed short fills it up ("1.3.2031").
        moved = !digits.isEmpty();
        if (moved && place + 1 < sizes.size())
            digits = digits.rightJustified(sizes.value(place).size(), QLatin1Char('0'));
    }
    if (moved && place + 1 < sizes.size()) {
        next = place + 1;
        if (places.size() <= next)
            places << QString();
    }
    FMovedOn = Typed.isDigit() && moved;
    qsizetype from = 0;
    for (qsizetype i = 0; i < next; ++i)
        from += places[i].size() + 1;
    text = places.join(Separator());
    if (next != place && !places[next].isEmpty())
        WriteTyped(text, int(from), int(places[next].size()));
    else
        WriteTyped(text, int(next != place ? from : start + places[place].size()), 0);
}

// Backspace and Delete take out the selection or one character, leaving the rest of the text as it is.
void TQzDBDateEdit::Erase(bool Backwards) {
    QLineEdit* edit = lineEdit();
    QString text = edit->text();
    const int from =
        edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition() - (Backwards ? 1 : 0);
    const int count = edit->hasSelectedText() ? int(edit->selectedText().size()) : 1;
    if (from < 0 || from >= text.size())
        return;
    text.remove(from, count);
    FMovedOn = false;
    WriteTyped(text.trimmed().isEmpty() ? QString() : text, from, 0);
}

// The edit's own reading of the text stays out of it while it is typed: a text that names a day (or
// none) becomes the edit's date at once, as if the edit had read it, and the rest waits for the commit.
void TQzDBDateEdit::WriteTyped(const QString& Text, int Start, int Length) {
    QLineEdit* edit = lineEdit();
    if (Text.isEmpty()) {
        setDate(EmptyDate);
    } else if (!Refused(Text)) {
        QString read = Text;
        int pos = 0;
        validate(read, pos);
        setDate(QDate::fromString(read, displayFormat()));
    }
    const QSignalBlocker block(edit);
    edit->setText(Text);
    if (Length > 0)
        edit->setSelection(Start, Length);
    else
        edit->setCursorPosition(Start);
    FDataLink.Modified(true);
}

// A day that does not exist keeps the focus here with the text as typed (the edit's own leaving would
// correct it). The window losing its activation is no leaving: the text stays on show as it is.
void TQzDBDateEdit::focusOutEvent(QFocusEvent* e) {
    if (!TQzTypedRefusal::Leaves(e)) {
        QCoreApplication::sendEvent(lineEdit(), e);
        QWidget::focusOutEvent(e);
        return;
    }
    bool refused = false;
    GridSafeCall([&] {
        refused = true;
        CheckTypedDate();
        refused = false;
    });
    if (refused) {
        FRefusal.KeepFocus();
        return;
    }
    QDateEdit::focusOutEvent(e);
    GridSafeCall([&] { CommitDate(); });
}
