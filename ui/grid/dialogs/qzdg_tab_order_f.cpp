/*
 * Builds and runs the modal dialog that picks a grid's custom Enter order. The right list
 * (ListHedef) starts from the grid's stored order and the left one (ListKaynak) from visible
 * columns not already ordered; the arrow buttons move names between them or reorder the right
 * list, each followed by SetButtons. The checkbox enables or disables everything inside the group
 * box. Execute shows the dialog and, only when it is accepted, hands the checkbox state and the
 * right list's texts, in their order, to the grid.
 */
#include "ui/grid/dialogs/qzdg_tab_order_f.h"

#include "foundation/widgets/message_presenter.h"
#include "platform/safe_call.h"
#include "ui/grid/dialogs/list_moves.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/shell/ui_text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QListWidget* NewList(QWidget* Parent, const char* Name) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(QString::fromLatin1(Name));
    // Extended selection lets MoveSelected carry several fields in one click.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}
} // namespace

TQZDG_TabOrderF::TQZDG_TabOrderF(TQZRXDBGrid& Grid, QWidget* Parent) : QDialog(Parent), DBGrid(&Grid) {
    setObjectName(QStringLiteral("QZDG_TabOrderF"));
    CheckCUST = new QCheckBox(this);
    GroupLIST = new QGroupBox(this);
    ListKaynak = NewList(GroupLIST, "ListKaynak");
    ListHedef = NewList(GroupLIST, "ListHedef");
    // autoDefault is off so only OkBtn, made default below, answers Enter.
    auto button = [](QWidget* Parent, const QString& Caption) {
        auto* b = new QPushButton(Caption, Parent);
        b->setAutoDefault(false);
        return b;
    };
    IncBtn = button(GroupLIST, QStringLiteral(">"));
    IncAllBtn = button(GroupLIST, QStringLiteral(">>"));
    ExclBtn = button(GroupLIST, QStringLiteral("<"));
    ExclAllBtn = button(GroupLIST, QStringLiteral("<<"));
    BtnMoveUp = button(GroupLIST, QStringLiteral("\u25B2"));
    BtnMoveDown = button(GroupLIST, QStringLiteral("\u25BC"));
    OkBtn = button(this, QString());
    OkBtn->setDefault(true);
    CancelBtn = button(this, QString());

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {IncBtn, IncAllBtn, ExclBtn, ExclAllBtn})
        middle->addWidget(b);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addStretch();
    right->addWidget(BtnMoveUp);
    right->addWidget(BtnMoveDown);
    right->addStretch();
    // Columns: 0 the source list, 1 the move buttons, 2 the ordered list, 3 up and down; row 0
    // holds the captions.
    auto* lists = new QGridLayout(GroupLIST);
    LabelKaynak = new QLabel(GroupLIST);
    LabelHedef = new QLabel(GroupLIST);
    lists->addWidget(LabelKaynak, 0, 0);
    lists->addWidget(LabelHedef, 0, 2);
    lists->addWidget(ListKaynak, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(ListHedef, 1, 2);
    lists->addLayout(right, 1, 3);
    LabelNot = new QLabel(this);
    LabelNot->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckCUST);
    layout->addWidget(GroupLIST);
    layout->addWidget(LabelNot);
    layout->addLayout(buttons);

    // Wraps a handler so it runs inside SafeCall; Body is copied into the returned lambda, so the
    // temporary lambdas passed in need not outlive the connection.
    auto safely = [](auto&& Body) { return [Body] { SafeCall(Body); }; };
    connect(IncBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveSelected(ListKaynak, ListHedef);
                SetButtons();
            }));
    connect(IncAllBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveAll(ListKaynak, ListHedef);
                SetButtons();
            }));
    connect(ExclBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveSelected(ListHedef, ListKaynak);
                SetButtons();
            }));
    connect(ExclAllBtn, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveAll(ListHedef, ListKaynak);
                SetButtons();
            }));
    // Up and down move the ordered list's current row, not its selection; SetButtons then rechecks
    // the ends.
    connect(BtnMoveUp, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveCurrent(ListHedef, -1);
                SetButtons();
            }));
    connect(BtnMoveDown, &QPushButton::clicked, this, safely([this] {
                ListMoves::MoveCurrent(ListHedef, 1);
                SetButtons();
            }));
    connect(CheckCUST, &QCheckBox::clicked, this, safely([this] { CheckCUSTClick(); }));
    // Selection changes re-evaluate the buttons too, since the single-move buttons need a selected
    // item.
    for (QListWidget* list : {ListKaynak, ListHedef})
        connect(list, &QListWidget::itemSelectionChanged, this, safely([this] { SetButtons(); }));
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Translate();
}

void TQZDG_TabOrderF::Translate() {
    // Captions are looked up through UiText with the grid's own component.
    const TQzGenelCmp* genel = DBGrid->QzGenel1();
    setWindowTitle(UiText(QStringLiteral("Tab Sıralaması"), genel));
    CheckCUST->setText(UiText(QStringLiteral("Tab Sıralamasını Özelleştir"), genel));
    LabelKaynak->setText(UiText(QStringLiteral("Geçerli Alanlar"), genel));
    LabelHedef->setText(UiText(QStringLiteral("Sıralanmış alanlar"), genel));
    LabelNot->setText(
        UiText(QStringLiteral(
                   "Bu bölümde; Tabloda Enter tuşuna basıldığında hangi alana konumlanılacağı tanımlanır."),
               genel));
    OkBtn->setText(UiText(QStringLiteral("Tamam"), genel));
    CancelBtn->setText(UiText(QStringLiteral("İptal"), genel));
}

// Must run before showing. The ordered list is filled first because the source list leaves out
// every name already in it. Example: visible columns A, B, C with stored order C, A give ListHedef
// C, A and ListKaynak B. Hidden columns are never offered, but a stored name stays in the ordered
// list whatever its column's visibility.
void TQZDG_TabOrderF::FormShow() {
    ListHedef->clear();
    ListHedef->addItems(DBGrid->CustomTabOrderList().ToStringList());
    // Read back from the list so the comparison uses exactly the texts that were added.
    const QStringList ordered = ListMoves::Texts(ListHedef);
    ListKaynak->clear();
    const TQzColumns& columns = DBGrid->GridColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TQzColumn* column = columns.Items(i);
        if (column->Visible() && !ordered.contains(column->FieldName()))
            ListKaynak->addItem(column->FieldName());
    }
    CheckCUST->setChecked(DBGrid->GetIsCustomTabOrder());
    // Called by hand because setChecked does not emit clicked, so the group's enabled state would
    // not follow otherwise.
    CheckCUSTClick();
}

void TQZDG_TabOrderF::CheckCUSTClick() {
    // Only direct children are toggled; the lists, labels and buttons are all parented to
    // GroupLIST, so this reaches each of them.
    for (QWidget* child : GroupLIST->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(CheckCUST->isChecked());
    SetButtons();
}

void TQZDG_TabOrderF::SetButtons() {
    const bool on = CheckCUST->isChecked();
    const bool source = ListKaynak->count() > 0;
    const bool target = ListHedef->count() > 0;
    IncBtn->setEnabled(on && source && !ListKaynak->selectedItems().isEmpty());
    IncAllBtn->setEnabled(on && source);
    ExclBtn->setEnabled(on && target && !ListHedef->selectedItems().isEmpty());
    ExclAllBtn->setEnabled(on && target);
    // Example: with three ordered rows, row 0 gives Up off and Down on, row 2 Up on and Down off;
    // no current row (-1) turns both off.
    const int row = ListHedef->currentRow();
    BtnMoveUp->setEnabled(on && row > 0);
    BtnMoveDown->setEnabled(on && row >= 0 && row < ListHedef->count() - 1);
}

bool TQZDG_TabOrderF::Execute(TQZRXDBGrid& Grid) {
    // The dialog lives on the stack with the grid's window as parent; a rejected dialog leaves the
    // grid's order untouched.
    TQZDG_TabOrderF dialog(Grid, Grid.window());
    dialog.FormShow();
    if (MessagePresenter().Execute(dialog) != QDialog::Accepted)
        return false;
    Grid.SetCustomTabOrder(dialog.CheckCUST->isChecked(), ListMoves::Texts(dialog.ListHedef));
    return true;
}
