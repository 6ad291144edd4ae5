// The grid's keys and mouse: copying, column widths, the Enter-key order, find, double clicks.
#include "data/busy_cursor.h"
#include "data/db/dataset_table_model.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/format_float.h"
#include "platform/safe_call.h"
#include "platform/string_list.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/editors/qz_dg_pick_list.h"
#include "ui/grid/grid_safe_call.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_grid_delegate.h"
#include "ui/grid/qz_grid_export.h"
#include "ui/grid/qz_rx_db_grid.h"
#include "ui/popup/qz_popup.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <utility>

void TQZRXDBGrid::keyPressEvent(QKeyEvent* e) {
    bool taken = false;
    GridSafeCall([&] {
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        const int key = e->key();
        if (key == Qt::Key_End && (mods & Qt::ControlModifier)) {
            if (KeyVK_END)
                FetchToEnd(); // the view's own Ctrl+End then goes to the dataset's real last row
            else
                taken = true;
        } else if (FCellEditors->KeyDown(e)) {
            taken = true; // F2: the cell's editor or the date-and-time panel
        } else if (PickListKey(e)) {
            taken = true;
        } else if (key == Qt::Key_C && mods == Qt::ControlModifier) {
            CopyCellText();
            taken = true; // a blank cell leaves the clipboard as it was
        } else if ((mods & Qt::ControlModifier) && ColumnWidthKeys(e)) {
            taken = true;
        } else if (IsCommandKey(e)) {
            taken = CommandKey(e);
        } else if (FCellEditors->KeyPress(e)) {
            taken = true;
        } else if (key == Qt::Key_Escape && mods == Qt::NoModifier && state() != EditingState) {
            taken = EscapeRow();
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && state() != EditingState &&
                   GetIsCustomTabOrder()) {
            MoveToNextColumnByOrder();
            taken = true;
        }
    });
    if (taken)
        e->accept();
    else
        QTableView::keyPressEvent(e);
}

bool TQZRXDBGrid::IsCommandKey(const QKeyEvent* e) const {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return (e->key() == Qt::Key_F && mods == Qt::ControlModifier && Qz_KeyDownSearchEnabled) ||
           (e->key() == Qt::Key_Insert && mods == Qt::NoModifier) ||
           (e->key() == Qt::Key_Delete && mods == Qt::ControlModifier);
}

bool TQZRXDBGrid::CommandKey(const QKeyEvent* e) {
    if (!IsCommandKey(e))
        return false;
    if (e->key() == Qt::Key_F) {
        ExecuteFindDialog();
        return true;
    }
    return e->key() == Qt::Key_Insert ? InsertRow() : DeleteRow();
}

void TQZRXDBGrid::keyboardSearch(const QString&) {
    QApplication::beep();
}

// Alt+Down and F4 open the current cell's pick list, as they do in its editor. Alt with an arrow never
// moves a record: the keys that open a list, sent on before a cell's editor opens (or where none opens),
// would otherwise move the user to another record.
bool TQZRXDBGrid::PickListKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool altArrow = mods == Qt::AltModifier && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up);
    const bool f4 = mods == Qt::NoModifier && e->key() == Qt::Key_F4;
    if (!altArrow && !f4)
        return false;
    const TQzColumn* column = SelectedColumn();
    const bool list = column && TQzDGPickList::Serves(*column);
    if (list && e->key() != Qt::Key_Up && edit(currentIndex(), AllEditTriggers, nullptr))
        TQzDGPickList::DropDown(focusWidget()); // the cell's editor, opened just now or before
    return altArrow || list;
}

// Insert adds a row before the current one, as in the platform's grid.
bool TQZRXDBGrid::InsertRow() {
    TDataSet* ds = DataSet();
    if (FReadOnly || !(FOptions & dgEditing) || !ds || !ds->Active() || !ds->CanModify())
        return false;
    ds->Insert();
    return true;
}

// Ctrl+Delete deletes the current row, asking first with dgConfirmDelete.
bool TQZRXDBGrid::DeleteRow() {
    TDataSet* ds = DataSet();
    if (FReadOnly || !ds || !ds->Active() || !ds->CanModify() || ds->IsEmpty())
        return false;
    if (FOptions & dgConfirmDelete) {
        TQzGenelCmp* genel = FQzGenel ? FQzGenel : GlobalQzGenel;
        const int answer =
            genel ? genel->MesajGosterONAY(TMesajGosterONAYTipi::mtKayitSil)
                  : ShowMessageBox(UiText(QStringLiteral("Bu kaydı silmek istediğinizden emin misiniz?")),
                                   UiText(QStringLiteral("Soru")), MB_ICONQUESTION + MB_YESNO);
        if (answer != IDYES)
            return true;
    }
    ds->Delete();
    return true;
}

bool TQZRXDBGrid::RowEditing() const {
    const TDataSet* ds = DataSet();
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

// Esc is the grid's while the row is being edited, before any shortcut of the window (closing it, say).
bool TQZRXDBGrid::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && state() != EditingState) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            RowEditing()) {
            e->accept();
            return true;
        }
    }
    return QTableView::event(e);
}

// As in the platform's grid, the first Esc gives the current cell back its value from before the edit and
// the next one cancels the row's edit.
bool TQZRXDBGrid::EscapeRow() {
    if (!RowEditing())
        return false;
    TField* field = SelectedField();
    if (field && !field->ReadOnly && field->FieldKind() == TFieldKind::fkData &&
        field->Value() != field->OldValue()) {
        field->SetValue(field->OldValue());
        return true;
    }
    if (FSourceModel)
        FSourceModel->revert();
    return true;
}

// A cursor read on demand is read to its end, so that the view knows the last row; the cursor stays.
void TQZRXDBGrid::FetchToEnd() {
    if (!FSourceModel || !FSourceModel->canFetchMore({}))
        return;
    const TBusyCursor busy;
    FSourceModel->FetchAll();
    updateGeometries(); // the scroll bar's range, before anything scrolls to the new rows
}

// Dragging the scroll bar to its end reads to the last row, as Ctrl+End does.
void TQZRXDBGrid::VerticalSliderMoved(int Value) {
    if (Value >= verticalScrollBar()->maximum())
        FDraggedToEnd = true;
}

void TQZRXDBGrid::VerticalSliderReleased() {
    if (!std::exchange(FDraggedToEnd, false) || !FSourceModel || !FSourceModel->canFetchMore({}))
        return;
    FetchToEnd();
    // After the slider has put its value back to where the drag left it.
    QTimer::singleShot(0, this, [this] { scrollToBottom(); });
}

bool TQZRXDBGrid::CopyCellText() {
    TField* field = SelectedField();
    if (!DataSetActive() || !field)
        return false;
    const QString text = field->DisplayText();
    if (text.trimmed().isEmpty())
        return false;
    QApplication::clipboard()->setText(text);
    return true;
}

// Ctrl with the numeric pad's minus or plus on a read-only grid that is only browsing.
bool TQZRXDBGrid::ColumnWidthKeys(QKeyEvent* e) {
    if (!(e->modifiers() & Qt::KeypadModifier) || (e->key() != Qt::Key_Minus && e->key() != Qt::Key_Plus))
        return false;
    TDataSet* ds = DataSet();
    TQzColumn* column = SelectedColumn();
    if (!FReadOnly || !ds || !ds->Active() || ds->State() == TDataSetState::dsEdit ||
        ds->State() == TDataSetState::dsInsert || !column || !column->Field())
        return false;
    if (e->key() == Qt::Key_Minus)
        column->SetWidth(50);
    else
        AutoSizeColumns();
    return true;
}

int TQZRXDBGrid::ColumnTextWidth(const TQzColumn& Column, const QString& Text, bool Title) const {
    return QFontMetrics(Title ? Column.Look.TitleFont : Column.Look.Font).horizontalAdvance(Text);
}

// Each column as wide as the widest text among up to 100 records around the cursor (from 50 before
// it), or its title.
void TQZRXDBGrid::AutoSizeColumns() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return;
    std::vector<int> widths(static_cast<size_t>(FColumns.Count()), 0);
    auto measure = [&](bool withText) {
        for (int i = 0; i < FColumns.Count(); ++i) {
            TQzColumn* column = FColumns.Items(i);
            TField* field = column->Field();
            if (!field)
                continue;
            int width = ColumnTextWidth(*column, column->Look.TitleCaption, true) + 5;
            if (withText)
                width = std::max(width, ColumnTextWidth(*column, field->DisplayText(), false));
            widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], width);
        }
    };
    {
        TQzDataSetWalk walk(this, ds, TQzDataSetWalk::RestorePosition);
        const int recNo = ds->RecNo();
        ds->SetRecNo(recNo <= 50 ? 1 : recNo - 50);
        measure(false);
        for (int n = 0; n < 100 && !ds->Eof(); ++n) {
            measure(true);
            ds->Next();
        }
    }
    BeginColumnsUpdate();
    for (int i = 0; i < FColumns.Count(); ++i)
        FColumns.Items(i)->SetWidth(widths[static_cast<size_t>(i)] + 3);
    EndColumnsUpdate();
}

void TQZRXDBGrid::MoveToNextColumnByOrder() {
    if (EnterByCustomOrder())
        return;
    // No next column in the order: the next cell, as Tab does.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QTableView::keyPressEvent(&tab);
}

bool TQZRXDBGrid::EnterByCustomOrder() {
    TField* field = SelectedField();
    if (!field)
        return false;
    const int at = FQz_CustTabOrderList.IndexOf(field->FieldName());
    if (at < 0 || at + 1 >= FQz_CustTabOrderList.Count())
        return false;
    const QString next = FQz_CustTabOrderList[at + 1];
    for (int i = 0; i < FColumns.Count(); ++i) {
        TQzColumn* column = FColumns.Items(i);
        if (column->Visible() && column->FieldName() == next) {
            SetSelectedIndex(i);
            return true;
        }
    }
    return false;
}

// ---- mouse

void TQZRXDBGrid::mousePressEvent(QMouseEvent* e) {
    TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    // While the options form's pop-up is open a click only closes it.
    if (form && (FOptions & dgIndicator) && form->QzPopup1->PopupForm())
        return;
    if (KeepRefusedEditor())
        return;
    QTableView::mousePressEvent(e);
}

// The editor refused the text as the click took the focus from it; moving the current cell now would
// leave the text out of sight while the record still waits on it. An editor kept with its text while
// its cell was scrolled away comes back into view instead of the click moving anything. The grid's own
// text editor holding a text the field refused keeps the click from moving too.
bool TQZRXDBGrid::KeepRefusedEditor() {
    bool kept = false;
    SafeCall([&] {
        if (FDelegate->HoldsRefused()) {
            FDelegate->FocusRefused();
            kept = true;
            return;
        }
        kept = FCellEditors && (FCellEditors->HoldsRefused() || FCellEditors->Tucked());
        if (kept) {
            FCellEditors->Reveal();
            FCellEditors->FocusCurrent();
        }
    });
    return kept;
}

void TQZRXDBGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    bool taken = false;
    SafeCall([&] { taken = DblClick(); });
    if (!taken)
        QTableView::mouseDoubleClickEvent(e);
}

bool TQZRXDBGrid::DblClick() {
    TField* field = SelectedField();
    if (!field || !field->IsBlob() || !DataSetActive())
        return false;
    ShowMemo(field);
    return true;
}

void TQZRXDBGrid::ShowMemo(TField* Field) {
    const QString text = Field->AsString();
    if (!text.toLower().contains(QStringLiteral("<html>"))) {
        ShowMemoPanel(Field);
        return;
    }
    const TQzGenelCmp* genel = FQzGenel ? FQzGenel : GlobalQzGenel;
    if (!genel)
        return;
    const QString file = genel->TempDizini() + QStringLiteral("TempHtmlFile.html");
    TQzGridExport::WriteFileBytes(file, text.toUtf8());
    ShellExec(file, QString());
}

// The options form's memo, bound to the field, in a window of the size the user last gave it for this
// field of this grid.
void TQZRXDBGrid::ShowMemoPanel(TField* Field) {
    TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
    if (!form)
        return;
    const TQzGenelCmp* genel = FQzGenel ? FQzGenel : GlobalQzGenel;
    QString sizeFile;
    if (genel && FDataSource) {
        auto* owner = FDataSource->Owner();
        sizeFile = genel->IniDizini() + (owner ? owner->Name() : QString()) + QLatin1Char('_') + Name() +
                   QLatin1Char('_') + Field->FieldName() + QStringLiteral(".ini");
    }
    TStringList sizes;
    if (!sizeFile.isEmpty() && QFileInfo::exists(sizeFile))
        sizes.LoadFromFile(sizeFile);
    TQzColumn* column = SelectedColumn();
    const bool readOnly = !column || ColumnReadOnly(*column);
    form->ShowMemo(*this, *Field, column ? column->Look.TitleCaption : Field->DisplayLabel(), readOnly,
                   StrToIntDef(sizes.Values(QStringLiteral("PANELBLOB_W")), -1),
                   StrToIntDef(sizes.Values(QStringLiteral("PANELBLOB_H")), -1));
    if (sizeFile.isEmpty())
        return;
    sizes.SetValues(QStringLiteral("PANELBLOB_W"), QString::number(form->PanelBLOB->width()));
    sizes.SetValues(QStringLiteral("PANELBLOB_H"), QString::number(form->PanelBLOB->height()));
    sizes.SaveToFile(sizeFile);
}
