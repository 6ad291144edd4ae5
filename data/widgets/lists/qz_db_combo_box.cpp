/*
 * A data-aware combo box that mirrors one field of a dataset and writes the user's choice back to
 * it. The field data link calls DataChange when the record or field changes. DataChange passes the
 * field's display text to ShowValue, which selects the matching entry or sets the edit text while
 * FShowing is set, so the change signals it fires write nothing back. User actions go through
 * WriteField, which writes ChoiceCode only while the dataset is in edit or insert state. With
 * EnableValues, entries map by position to the codes in Values. FDropped holds off every refresh
 * while the list is open.
 */
#include "data/widgets/lists/qz_db_combo_box.h"

#include "data/data_error_text.h"
#include "data/db/data_source.h"
#include "data/db/dataset.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

TQzDBComboBox::TQzDBComboBox(QWidget* AParent, TComponent* AOwner)
    : QComboBox(AParent), TComponent(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
    setEditable(true);
    FDataLink->Control = this;
    // Both the link and a change of Values re-show the field, since which entry a stored code
    // selects depends on Values.
    FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
    FValues.OnChange = [this](TObject*) { DataChange(); };
    // FShowing is held around Edit() so the data change that entering edit state sends cannot
    // replace the entry just chosen; when Edit() fails, DataChange puts the field's value back.
    connect(this, &QComboBox::activated, this, [this] {
        SafeDataCall([this] {
            FShowing = true; // editing starts: the box keeps the user's choice
            const bool editing = FDataLink->Edit();
            FShowing = false;
            if (editing)
                WriteField();
            else
                DataChange(); // a record that cannot be edited keeps its value on show
        });
    });
    // The signal also fires when ShowValue sets the index, but then FShowing makes WriteField
    // return at once.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { SafeDataCall([this] { WriteField(); }); });
    // In a fixed box the text only follows the index, which currentIndexChanged already writes.
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (isEditable())
            SafeDataCall([this] { WriteField(); });
    });
}

TQzDBComboBox::~TQzDBComboBox() {
    // Cleared before detaching, so detaching the source cannot call DataChange on a box that is
    // being destroyed.
    FDataLink->OnDataChange = nullptr;
    FDataLink->SetDataSource(nullptr);
}

TDataSource* TQzDBComboBox::DataSource() const {
    return FDataLink->DataSource();
}

void TQzDBComboBox::SetDataSource(TDataSource* ASource) {
    FDataLink->SetDataSource(ASource);
    DataChange();
}

QString TQzDBComboBox::DataField() const {
    return FDataLink->FieldName();
}

void TQzDBComboBox::SetDataField(const QString& AName) {
    FDataLink->SetFieldName(AName);
    DataChange();
}

TField* TQzDBComboBox::Field() const {
    return FDataLink->Field();
}

// Codes map by position, and an editable box would write its typed text instead (see ChoiceCode).
// Switching off does not make the box editable again.
void TQzDBComboBox::SetEnableValues(bool AValue) {
    FEnableValues = AValue;
    if (AValue)
        setEditable(false);
    DataChange();
}

// Example: entries "Red","Blue" with Values "R","B" give "B" for entry 1; without EnableValues the
// entry texts are the codes.
const QStringList TQzDBComboBox::CodeList() const {
    if (FEnableValues)
        return FValues.ToStringList();
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts << itemText(i);
    return texts;
}

QString TQzDBComboBox::ChoiceCode() const {
    if (isEditable())
        return currentText();
    const QStringList codes = CodeList();
    const int index = currentIndex();
    // Gives an empty code when nothing is selected or Values has fewer codes than the selected
    // position.
    return index >= 0 && index < codes.size() ? codes[index] : QString();
}

void TQzDBComboBox::RefreshData() {
    DataChange();
}

void TQzDBComboBox::DataChange() {
    if (FDropped || FShowing)
        return;
    TField* field = Field();
    // No field, no dataset or an inactive dataset shows an empty value.
    ShowValue(field && field->DataSet() && field->DataSet()->Active() ? field->DisplayText() : QString());
}

void TQzDBComboBox::ShowValue(const QString& AValue) {
    FShowing = true;
    if (!isEditable()) {
        const QStringList codes = CodeList();
        int index = codes.indexOf(AValue);
        if (index < 0 && AValue.isEmpty())
            index = codes.indexOf(QString());
        // Values may hold more codes than there are entries. With 5 codes and 3 entries, a value
        // matching code 4 gives -1, so nothing is selected.
        index = index < 0 || index >= count() ? -1 : index;
        if (index != currentIndex())
            RestartKeyboardSearch();
        // The currentIndexChanged this emits reaches WriteField, which returns because FShowing is
        // still set.
        setCurrentIndex(index);
    } else {
        setEditText(AValue);
    }
    FShowing = false;
    // The raw field text is kept even when no entry matches, for paintEvent to draw.
    FCurrentValue = AValue;
    // The colour is reset before each call so a colour set by the handler for one value does not
    // stick to the next.
    FOutColor = OutItemColor;
    OutValueControl(FCurrentValue, FOutColor);
    update();
}

// The letters typed just before were a search in another value (the record moved, a new one came, the
// edit was cancelled): the next letter starts a search of its own rather than add to theirs, which would
// find nothing.
void TQzDBComboBox::RestartKeyboardSearch() {
    // Clearing the search can move the view's current item; blocking the selection model keeps
    // that from being taken as a choice.
    const QSignalBlocker quiet(view()->selectionModel()); // the closed list's current item is no choice
    view()->keyboardSearch(QString());
}

bool TQzDBComboBox::ReadOnly() const {
    return FDataLink->ReadOnly;
}

void TQzDBComboBox::SetReadOnly(bool AValue) {
    FDataLink->ReadOnly = AValue;
}

bool TQzDBComboBox::FieldWritable() const {
    TField* field = Field();
    if (FDataLink->ReadOnly || !field || field->ReadOnly || !field->DataSet())
        return false;
    const TDataSetState state = field->DataSet()->State();
    // In browse state nothing is written, so a programmatic index change cannot alter the record.
    return field->DataSet()->CanModify() &&
           (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert);
}

void TQzDBComboBox::WriteField() {
    if (FShowing || !FieldWritable())
        return;
    const QString code = ChoiceCode();
    FShowing = true; // the field's change comes back through the link
    // If SetAsString throws, the flag is cleared before rethrowing so the box does not stay deaf
    // to later data changes.
    try {
        Field()->SetAsString(code);
    } catch (...) {
        FShowing = false;
        throw;
    }
    FShowing = false;
    // A fixed box keeps FCurrentValue as last shown; the link's next data change updates it.
    if (isEditable())
        FCurrentValue = code;
    OnDataChange(this);
}

void TQzDBComboBox::SetRedraw(bool AOn) {
    setUpdatesEnabled(AOn);
    // While off, SetItemIndex ignores the index it is given.
    FItemChange = AOn;
}

void TQzDBComboBox::SetItemIndex(int AIndex) {
    if (FItemChange)
        setCurrentIndex(AIndex);
}

void TQzDBComboBox::showPopup() {
    if (FDataLink->ReadOnly)
        return;
    // Set before the list opens, so data changes arriving while it is open are skipped.
    FDropped = true;
    QComboBox::showPopup();
}

void TQzDBComboBox::hidePopup() {
    QComboBox::hidePopup();
    FDropped = false;
}

void TQzDBComboBox::paintEvent(QPaintEvent* e) {
    // A stored value that is no entry: the closed box shows it in the out-of-list colour.
    if (!OutItemControl || isEditable() || FDropped || currentIndex() >= 0) {
        QComboBox::paintEvent(e);
        return;
    }
    // Draws the frame with no text, then FCurrentValue in FOutColor inside the edit-field
    // rectangle inset by 2 pixels on each side.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect text = style()
                           ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
                           .adjusted(2, 2, -2, -2);
    painter.setPen(FOutColor);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs,
                     FCurrentValue);
}

// Keys that would choose another entry (arrows, Home, End, the first letters) choose nothing in a
// read-only box; shortcuts pass on.
void TQzDBComboBox::keyPressEvent(QKeyEvent* e) {
    // Only keys without Ctrl or Alt are swallowed. Tab, Backtab and Escape still pass, so focus
    // can move on and Escape still reaches the box's handler.
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (FDataLink->ReadOnly && plain && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab &&
        e->key() != Qt::Key_Escape) {
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TQzDBComboBox::focusOutEvent(QFocusEvent* e) {
    if (Owner() && DataSource())
        SafeDataCall([this] { FDataLink->UpdateRecord(); });
    QComboBox::focusOutEvent(e);
}
