/*
 * A dialog that lists the named entries of FAdmin's store in a read-only table and edits the value
 * column through a popup panel chosen by each entry's type. Rows are filled once, on first show or
 * first edit, and sorted by name. The numeric type is kept in the type cell's user role. Each
 * panel writes its changes straight into the value cell, and only OK copies the cell texts back to
 * the store items by name and saves. Escape, Cancel and the default-values button reject without
 * applying anything.
 */
#include "foundation/widgets/k_admin_user_store_list.h"

#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_store_collection.h"
#include "foundation/widgets/ui_services.h"
#include "platform/format_float.h"
#include "platform/safe_call.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The type column keeps the numeric type under this role, while its text shows the type's name.
const int VarTypeRole = Qt::UserRole;

// Each editor panel starts hidden; ShowPanel hands it to a popup that shows it below the current
// cell.
QWidget* EditorPanel(QWidget* Parent, const char* Name) {
    auto* panel = new QWidget(Parent);
    panel->setObjectName(QLatin1String(Name));
    panel->hide();
    return panel;
}

} // namespace

TK_AdminUserStoreListF::TK_AdminUserStoreListF(IQzStoreOwner* AStore, TComponent* AOwner)
    : TComponent(AOwner), FAdmin(AStore) {
    setObjectName(QStringLiteral("K_AdminUserStoreListF"));
    setWindowTitle(QStringLiteral("Korventa Admin Ayarları"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(623, 363);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    GroupStore = new QGroupBox(QStringLiteral("Store Listesi"), this);
    QZRXDBGrid1 = new QTableWidget(0, colCount, GroupStore);
    QZRXDBGrid1->setObjectName(QStringLiteral("QZRXDBGrid1"));
    QZRXDBGrid1->setHorizontalHeaderLabels({QStringLiteral("NAME"), QStringLiteral("ACIKLAMA"),
                                            QStringLiteral("VALUE"), QStringLiteral("VARTYPE_STR")});
    // Cells are never edited in place; every edit goes through the popup panels opened by
    // EditValue.
    QZRXDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QZRXDBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    QZRXDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // The filter turns printable keys typed on the value column into edits, and moves Tab from the
    // last row to OK.
    QZRXDBGrid1->installEventFilter(this);
    (new QVBoxLayout(GroupStore))->addWidget(QZRXDBGrid1);

    PanelBtn = new QWidget(this);
    PanelBtn->setObjectName(QStringLiteral("PanelBtn"));
    BtnTamam = new QPushButton(QStringLiteral("Tamam"), PanelBtn);
    BtnTamam->setObjectName(QStringLiteral("BtnTamam"));
    BtnIptal = new QPushButton(QStringLiteral("İptal"), PanelBtn);
    BtnIptal->setObjectName(QStringLiteral("BtnIptal"));
    sSpeedButton1 = new QToolButton(PanelBtn);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Varsayılan Değerleri Yükle"));
    sSpeedButton1->setAutoRaise(true);
    auto* buttons = new QHBoxLayout(PanelBtn);
    buttons->addWidget(BtnTamam);
    buttons->addWidget(BtnIptal);
    buttons->addWidget(sSpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupStore, 1);
    layout->addWidget(PanelBtn);

    Kapat = new QAction(QStringLiteral("Kapat"), this);
    Kapat->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(Kapat);
    connect(Kapat, &QAction::triggered, this, &QDialog::reject);
    connect(BtnIptal, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnTamam, &QPushButton::clicked, this, [this] { SafeCall([this] { BtnTamamClick(); }); });
    connect(sSpeedButton1, &QToolButton::clicked, this,
            [this] { SafeCall([this] { VarsayilanDegerler(); }); });
    connect(QZRXDBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column == colValue)
            SafeCall([this] { EditValue(QChar()); });
    });

    PanelString = EditorPanel(this, "PanelString");
    MemoString = new QPlainTextEdit(PanelString);
    MemoString->setObjectName(QStringLiteral("MemoString"));
    BtnStringTamam = new QPushButton(QStringLiteral("Tamam"), PanelString);
    auto* stringLayout = new QVBoxLayout(PanelString);
    stringLayout->addWidget(MemoString);
    stringLayout->addWidget(BtnStringTamam);
    PanelString->resize(260, 140);
    // Every change in the memo is copied to the current value cell at once, so the text stays in
    // the cell however the popup is closed.
    connect(MemoString, &QPlainTextEdit::textChanged, this,
            [this] { StoreValue(MemoString->toPlainText()); });
    connect(BtnStringTamam, &QPushButton::clicked, this, [this] { ClosePanel(); });

    PanelBoolean = EditorPanel(this, "PanelBoolean");
    RadioTrue = new QRadioButton(QStringLiteral("True"), PanelBoolean);
    RadioFalse = new QRadioButton(QStringLiteral("False"), PanelBoolean);
    auto* booleanLayout = new QVBoxLayout(PanelBoolean);
    booleanLayout->addWidget(RadioTrue);
    booleanLayout->addWidget(RadioFalse);
    PanelBoolean->resize(120, 60);
    // A click on either radio button stores its caption, True or False, as the value and closes
    // the panel.
    for (QRadioButton* radio : {RadioTrue, RadioFalse})
        connect(radio, &QRadioButton::clicked, this, [this, radio] {
            StoreValue(radio->text());
            ClosePanel();
        });

    PanelNumber = EditorPanel(this, "PanelNumber");
    JvCalcEditNumber = new QDoubleSpinBox(PanelNumber);
    JvCalcEditNumber->setObjectName(QStringLiteral("JvCalcEditNumber"));
    JvCalcEditNumber->setButtonSymbols(QAbstractSpinBox::NoButtons);
    JvCalcEditNumber->setRange(-1e18, 1e18);
    (new QVBoxLayout(PanelNumber))->addWidget(JvCalcEditNumber);
    PanelNumber->resize(160, 36);
    connect(JvCalcEditNumber, &QDoubleSpinBox::valueChanged, this, [this](double Value) {
        // With no decimals the value is stored as a whole number, so 42.0 becomes "42". Otherwise
        // FloatToStr formats it.
        StoreValue(JvCalcEditNumber->decimals() == 0 ? QString::number(qlonglong(Value)) : FloatToStr(Value));
    });
    JvCalcEditNumber->installEventFilter(this);
}

TK_AdminUserStoreListF::~TK_AdminUserStoreListF() {
    ClosePanel();
}

void TK_AdminUserStoreListF::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // OK takes half of the button panel's width, rounded up: a panel 301 pixels wide gives 151.
    BtnTamam->setFixedWidth((PanelBtn->width() + 1) / 2);
}

void TK_AdminUserStoreListF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // FillRows works only once, so showing the dialog again keeps the edits made in the cells.
    FillRows();
}

void TK_AdminUserStoreListF::FillRows() {
    if (FFilled)
        return;
    FFilled = true;
    const TQzStoreCollection& store = FAdmin->QzStore();
    for (int i = 0; i < store.Count(); ++i) {
        const TQzStoreCollectionItem& item = store.Items(i);
        // Items with blank names are left out, and BtnTamamClick skips such rows too.
        if (item.Name().trimmed().isEmpty())
            continue;
        const int row = QZRXDBGrid1->rowCount();
        QZRXDBGrid1->insertRow(row);
        QZRXDBGrid1->setItem(row, colName, new QTableWidgetItem(item.Name()));
        QZRXDBGrid1->setItem(row, colAciklama, new QTableWidgetItem(item.Aciklama));
        QZRXDBGrid1->setItem(row, colValue, new QTableWidgetItem(item.ValueText()));
        auto* type = new QTableWidgetItem(VarTypeName(item.VarType()));
        type->setData(VarTypeRole, int(item.VarType()));
        QZRXDBGrid1->setItem(row, colVarType, type);
    }
    // After sorting, the row order no longer follows the store's order, so OK later finds each
    // item by name rather than by row index.
    QZRXDBGrid1->sortItems(colName, Qt::AscendingOrder);
    if (QZRXDBGrid1->rowCount() > 0)
        QZRXDBGrid1->setCurrentCell(0, colValue);
}

// ---- editing a value

void TK_AdminUserStoreListF::EditValue(QChar Key) {
    FillRows();
    const int row = QZRXDBGrid1->currentRow();
    if (row < 0)
        return;
    const QString value = QZRXDBGrid1->item(row, colValue)->text();
    const auto type = TauVarType(QZRXDBGrid1->item(row, colVarType)->data(VarTypeRole).toInt());
    switch (type) {
    case TauVarType::auVtString: {
        const QSignalBlocker quiet(MemoString);
        // A typed letter or digit replaces the text; any other key, and a double click, start from
        // the current value. The signal blocker keeps this preset from being written back to the
        // cell.
        MemoString->setPlainText(Key.isLetterOrNumber() ? QString(Key) : value);
        MemoString->moveCursor(QTextCursor::End);
        ShowPanel(PanelString);
        MemoString->setFocus();
        break;
    }
    case TauVarType::auVtBoolean:
        (value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 ? RadioTrue : RadioFalse)
            ->setChecked(true);
        ShowPanel(PanelBoolean);
        break;
    default: {
        const QSignalBlocker quiet(JvCalcEditNumber);
        // Extended values get two decimals, and every other type that is not a string or a Boolean
        // is edited as a whole number. Typing 7 starts the edit at 7, and a value that cannot be
        // parsed starts at 0.
        JvCalcEditNumber->setDecimals(type == TauVarType::auVtExtended ? 2 : 0);
        double number = 0;
        if (Key.isDigit())
            number = Key.digitValue();
        else if (!TryStrToFloat(value, number))
            number = 0;
        JvCalcEditNumber->setValue(number);
        ShowPanel(PanelNumber);
        JvCalcEditNumber->setFocus();
        // Puts the cursor at the end of the spin box's text without selecting, so further digits
        // are appended.
        JvCalcEditNumber->findChild<QLineEdit*>()->end(false);
        break;
    }
    }
}

void TK_AdminUserStoreListF::ShowPanel(QWidget* Panel) {
    // Only one popup exists at a time; the previous one is closed first.
    ClosePanel();
    FPopup = TUiServices::NewPanelPopupForm();
    FPopup->ExTsPanel = Panel;
    FPanel = Panel;
    const QRect cell = QZRXDBGrid1->visualItemRect(QZRXDBGrid1->currentItem());
    // The popup opens one pixel below the current cell's bottom-left corner, in screen
    // coordinates.
    const QPoint at = QZRXDBGrid1->viewport()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
    FPopup->Popup(at);
}

QWidget* TK_AdminUserStoreListF::OpenPanel() const {
    // Null once the popup's window is hidden, even while FPopup still exists.
    return FPanel && FPopup && FPopup->Window() && FPopup->Window()->isVisible() ? FPanel : nullptr;
}

void TK_AdminUserStoreListF::ClosePanel() {
    if (!FPopup)
        return;
    if (QWidget* window = FPopup->Window())
        window->close();
    FPopup.reset();
    FPanel = nullptr;
}

void TK_AdminUserStoreListF::StoreValue(const QString& Text) {
    const int row = QZRXDBGrid1->currentRow();
    if (row >= 0)
        QZRXDBGrid1->item(row, colValue)->setText(Text);
}

bool TK_AdminUserStoreListF::eventFilter(QObject* Watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    if (Watched == JvCalcEditNumber) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ClosePanel();
        return false;
    }
    if (Watched != QZRXDBGrid1)
        return false;
    // Tab on the last row moves focus out of the table to OK instead of to another cell.
    if (key->key() == Qt::Key_Tab && QZRXDBGrid1->currentRow() == QZRXDBGrid1->rowCount() - 1) {
        BtnTamam->setFocus(Qt::TabFocusReason);
        return true;
    }
    const QString text = key->text();
    // Only printable characters typed on the value column open the editor. Backspace and Tab are
    // passed on even though they carry text.
    if (QZRXDBGrid1->currentColumn() != colValue || text.isEmpty() || !text.at(0).isPrint() ||
        key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab)
        return false;
    SafeCall([&] { EditValue(text.at(0)); });
    return true;
}

// ---- closing

void TK_AdminUserStoreListF::BtnTamamClick() {
    ClosePanel();
    for (int row = 0; row < QZRXDBGrid1->rowCount(); ++row) {
        const QString name = QZRXDBGrid1->item(row, colName)->text();
        if (name.trimmed().isEmpty())
            continue;
        // Names with no item in the store are skipped; each item that is found gets its cell text
        // through ApplyValue.
        if (TQzStoreCollectionItem* item = FAdmin->QzStore().FindItem(name))
            FAdmin->ApplyValue(*item, QZRXDBGrid1->item(row, colValue)->text());
    }
    FAdmin->SaveStore();
    accept();
}

void TK_AdminUserStoreListF::VarsayilanDegerler() {
    const QString title = QApplication::applicationName();
    const int answer =
        ShowMessageBox(QStringLiteral("Varsayılan değerler yüklenecektir.\r\nDevam etmek istiyor musunuz?"),
                       title + QStringLiteral(" Soru"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    // No is the default button, so pressing Enter alone does not reset. After the reset the dialog
    // rejects, so no cell value is applied.
    if (answer != IDYES)
        return;
    FAdmin->Sifirla();
    ShowMessageBox(QStringLiteral("Ayarların geçerli olabilmesi için programı yeniden başlatınız."), title,
                   MB_OK);
    reject();
}
