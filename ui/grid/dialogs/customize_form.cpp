/*
 * Runs the grid's customize dialog on a working copy of the grid's column states, which is kept
 * parallel to the dialog's check-list lines. FormShow fills the copy and the lines from the grid.
 * The move, font, colour and check controls change only the copy and the lines, and MoveLine keeps
 * the two in the same order. OkClick writes the check states into the copy and hands the result,
 * the fixed-column count and the row height to the grid, unless no column is left checked. Execute
 * builds the dialog and calls FormShow before showing it.
 */
#include "ui/grid/dialogs/customize_form.h"

#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/safe_call.h"
#include "ui/grid/qz_column_check_list.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// Packs the colour with red in the low byte, as the platform stores RGB, and drops alpha. Pure red
// (255,0,0) gives 0x0000FF.
TColor ToColor(const QColor& Color) {
    return TColor(Color.red()) | TColor(Color.green()) << 8 | TColor(Color.blue()) << 16;
}
} // namespace

// Only BitBtn1 is a default button, so Enter means "Tamam" whichever control has focus.
TCustomizeForm::TCustomizeForm(TQZRXDBGrid& AGrid, TQzGenelCmp* AQzGenel, QWidget* Parent)
    : QDialog(Parent), Grid(&AGrid), QzGenel(AQzGenel) {
    setObjectName(QStringLiteral("CustomizeForm"));
    CheckListBox1 = new TQzColumnCheckList(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    auto button = [this] {
        auto* b = new QPushButton(this);
        b->setAutoDefault(false);
        return b;
    };
    BitBtn3 = button();
    BitBtn4 = button();
    BitBtn5 = button();
    BitBtn6 = button();
    BitBtn1 = button();
    BitBtn1->setDefault(true);
    BitBtn2 = button();
    CheckBox1 = new QCheckBox(this);
    // Starts checked, so the first caption offers to uncheck all lines.
    CheckBox1->setChecked(true);
    RxCalcEdit1 = new QSpinBox(this);
    RxCalcEdit1->setRange(0, 999);
    CalcEditSYukseklik = new QSpinBox(this);
    // A row height of at least 1, while zero fixed columns is allowed.
    CalcEditSYukseklik->setRange(1, 999);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel1);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {BitBtn3, BitBtn4, BitBtn5, BitBtn6})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(BitBtn1);
    side->addWidget(BitBtn2);
    auto* top = new QHBoxLayout;
    top->addWidget(CheckListBox1, 1);
    top->addLayout(side);
    auto* numbers = new QFormLayout;
    numbers->addRow(QString(), CheckBox1);
    LabelFixedCols = new QLabel(this);
    LabelRowHeight = new QLabel(this);
    numbers->addRow(LabelFixedCols, RxCalcEdit1);
    numbers->addRow(LabelRowHeight, CalcEditSYukseklik);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(numbers);
    layout->addWidget(StatusBar1);

    // Wraps each handler in SafeCall; the handler is copied into the returned lambda.
    auto safely = [](auto&& Body) { return [Body] { SafeCall(Body); }; };
    // On the first line the target is -1, and MoveLine ignores it; the last line's "Aşağı" is
    // ignored the same way.
    connect(BitBtn3, &QPushButton::clicked, this, safely([this] {
                const int row = CheckListBox1->currentRow();
                MoveLine(row, row - 1);
            }));
    connect(BitBtn4, &QPushButton::clicked, this, safely([this] {
                const int row = CheckListBox1->currentRow();
                MoveLine(row, row + 1);
            }));
    connect(BitBtn5, &QPushButton::clicked, this, safely([this] { FontClick(); }));
    connect(BitBtn6, &QPushButton::clicked, this, safely([this] { ColorClick(); }));
    connect(BitBtn1, &QPushButton::clicked, this, safely([this] { OkClick(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckBox1, &QCheckBox::clicked, this, safely([this] { CheckBox1Click(); }));
    connect(CheckListBox1, &QListWidget::currentRowChanged, this, safely([this] { SetButtons(); }));
    // Drag reordering in the check list takes the same path as the buttons, so the columns stay
    // parallel.
    CheckListBox1->OnMove = [this](int From, int To) { MoveLine(From, To); };
    // Runs after every label and button exists, since it sets all their texts.
    Translate();
}

void TCustomizeForm::Translate() {
    setWindowTitle(UiText(QStringLiteral("Tablo Özelleştirme"), QzGenel));
    // The captions hold non-ASCII letters, so they are read as UTF-8 before translation.
    const std::pair<QPushButton*, const char*> captions[] = {
        {BitBtn3, "Yukarı"}, {BitBtn4, "Aşağı"}, {BitBtn5, "Font"},
        {BitBtn6, "Renk"},   {BitBtn1, "Tamam"}, {BitBtn2, "Vazgeç"},
    };
    for (const auto& [b, caption] : captions)
        b->setText(UiText(QString::fromUtf8(caption), QzGenel));
    LabelFixedCols->setText(UiText(QStringLiteral("Sabit Sütun Sayısı"), QzGenel));
    LabelRowHeight->setText(UiText(QStringLiteral("Satır Yüksekliği"), QzGenel));
    CheckBox1Caption();
}

// For example, title "Adı" and field "AD" give "Adı-AD".
QString TCustomizeForm::LineText(const TQzColumnState& Column) const {
    return Column.Look.TitleCaption + QLatin1Char('-') + Column.FieldName;
}

QStringList TCustomizeForm::FieldNameList() const {
    QStringList names;
    for (const TQzColumnState& column : FColumns)
        names << column.FieldName;
    return names;
}

// The signal blocker lasts until the end of the function, so no currentRowChanged fires during the
// refill. That is why SetButtons is called by hand.
void TCustomizeForm::FormShow() {
    FColumns = Grid->GridColumns().States();
    const TField* selected = Grid->SelectedField();
    int current = 0;
    const QSignalBlocker block(CheckListBox1);
    CheckListBox1->clear();
    for (int j = 0; j < static_cast<int>(FColumns.size()); ++j) {
        const TQzColumnState& column = FColumns[static_cast<size_t>(j)];
        auto* item = new QListWidgetItem(LineText(column), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(column.Visible ? Qt::Checked : Qt::Unchecked);
        // Starts at the grid's selected field; with no match, or no selected field, the first line
        // is current.
        if (selected && column.FieldName == selected->FieldName())
            current = j;
    }
    StatusPanel1->setText(QString::number(FColumns.size()));
    if (!FColumns.empty())
        CheckListBox1->setCurrentRow(current);
    SetButtons();
    // QSpinBox clamps a grid value that lies outside the ranges set in the constructor.
    RxCalcEdit1->setValue(Grid->FixedCols());
    CalcEditSYukseklik->setValue(Grid->DefaultRowHeight());
}

// All four buttons need a current line. The ends are left to MoveLine to reject.
void TCustomizeForm::SetButtons() {
    const bool line = CheckListBox1->currentRow() >= 0;
    for (QPushButton* b : {BitBtn3, BitBtn4, BitBtn5, BitBtn6})
        b->setEnabled(line);
}

// Ignores positions outside the list and moves onto the same line.
void TCustomizeForm::MoveLine(int From, int To) {
    const int count = CheckListBox1->count();
    if (From < 0 || To < 0 || From >= count || To >= count || From == To)
        return;
    const QSignalBlocker block(CheckListBox1);
    // Both removal and insertion use To as an index into the shortened list. With A,B,C,D, a move
    // from 1 to 3 gives A,C,D,B in the list and in FColumns alike.
    CheckListBox1->insertItem(To, CheckListBox1->takeItem(From));
    const TQzColumnState moved = FColumns[static_cast<size_t>(From)];
    FColumns.erase(FColumns.begin() + From);
    FColumns.insert(FColumns.begin() + To, moved);
    // Signals are still blocked here, so SetButtons is called directly.
    CheckListBox1->setCurrentRow(To);
    SetButtons();
}

void TCustomizeForm::FontClick() {
    const int row = CheckListBox1->currentRow();
    if (row < 0)
        return;
    // Changes only the working copy; the grid sees the font on "Tamam".
    TQzColumnState& column = FColumns[static_cast<size_t>(row)];
    QFontDialog dialog(column.Look.Font, this);
    // The current choice: a confirmed dialog has made it its selection.
    if (MessagePresenter().Execute(dialog) == QDialog::Accepted)
        column.Look.Font = dialog.currentFont();
}

void TCustomizeForm::ColorClick() {
    const int row = CheckListBox1->currentRow();
    if (row < 0)
        return;
    TQzColumnState& column = FColumns[static_cast<size_t>(row)];
    // The starting colour resolves system colours through the grid's palette. The chosen colour is
    // stored as plain RGB, so a system colour becomes fixed once the user confirms.
    QColorDialog dialog(ResolveColor(column.Look.Color, Grid->palette()), this);
    if (MessagePresenter().Execute(dialog) == QDialog::Accepted)
        column.Look.Color = ToColor(dialog.currentColor());
}

// Sets every line to the box's new state, then flips the caption to offer the opposite.
void TCustomizeForm::CheckBox1Click() {
    const Qt::CheckState state = CheckBox1->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(state);
    CheckBox1Caption();
}

void TCustomizeForm::CheckBox1Caption() {
    CheckBox1->setText(
        UiText(CheckBox1->isChecked() ? QStringLiteral("Hepsini Kaldır") : QStringLiteral("Hepsini İşaretle"),
               QzGenel));
}

// At least one column stays shown; otherwise the dialog says so and stays open.
void TCustomizeForm::OkClick() {
    // The check states are read line by line into FColumns, which is in the same order.
    bool any = false;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const bool visible = CheckListBox1->item(i)->checkState() == Qt::Checked;
        FColumns[static_cast<size_t>(i)].Visible = visible;
        any = any || visible;
    }
    if (!any) {
        ShowMessageBox(UiText(QStringLiteral("En az bir tane alan seçmelisiniz"), QzGenel),
                       UiText(QStringLiteral("Bilgi"), QzGenel), MB_ICONASTERISK);
        return;
    }
    Grid->GridColumns().SetStates(FColumns);
    // Fixed columns and row height are set on the grid only when they differ from its current
    // values.
    if (RxCalcEdit1->value() != Grid->FixedCols())
        Grid->SetFixedCols(RxCalcEdit1->value());
    if (CalcEditSYukseklik->value() != Grid->DefaultRowHeight())
        Grid->SetDefaultRowHeight(CalcEditSYukseklik->value());
    accept();
}

// The grid's window is the parent, and FormShow fills the dialog before it is shown modally.
bool TCustomizeForm::Execute(TQZRXDBGrid& Grid, TQzGenelCmp* Genel) {
    TCustomizeForm dialog(Grid, Genel, Grid.window());
    dialog.FormShow();
    return MessagePresenter().Execute(dialog) == QDialog::Accepted;
}
