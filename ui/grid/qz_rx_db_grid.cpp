#include "ui/grid/qz_rx_db_grid.h"

#include "data/db/dataset_table_model.h"
#include "data/sql_dialect.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_lang_combo_box.h"
#include "platform/process.h"
#include "platform/safe_call.h"
#include "ui/grid/editors/qz_cell_editors.h"
#include "ui/grid/grid_safe_call.h"
#include "ui/grid/k_qz_rx_db_grid_genel_f.h"
#include "ui/grid/qz_corner_button.h"
#include "ui/grid/qz_data_set_walk.h"
#include "ui/grid/qz_footer_calc_edit.h"
#include "ui/grid/qz_frozen_columns.h"
#include "ui/grid/qz_grid_commands.h"
#include "ui/grid/qz_grid_delegate.h"
#include "ui/grid/qz_grid_model.h"
#include "ui/grid/qz_rx_db_grid_popup.h"
#include "ui/grid/qz_summary_footer.h"
#include "ui/shell/flag_guard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

// The grid hears from its data source whether the dataset is open.
class TQZRXDBGrid::TGridLink : public TDataLink {
public:
    explicit TGridLink(TQZRXDBGrid& Grid) : FGrid(Grid) {}

protected:
    void ActiveChanged() override { FGrid.LinkActive(Active()); }
    // The record is written (a post of the window, say): a text still in the grid's own editor goes
    // into its field first, or is refused as leaving the editor refuses it.
    void UpdateData() override { FGrid.CommitOpenEditor(); }
    void FieldOverridden(TField* Field) override { FGrid.DropOpenEdit(Field); }

private:
    TQZRXDBGrid& FGrid;
};

TQZRXDBGrid::TQZRXDBGrid(QWidget* AParent, TComponent* AOwner)
    : QTableView(AParent), TComponent(AOwner), FLink(std::make_unique<TGridLink>(*this)), FColumns(*this),
      FSorter(*this) {
    KeyVK_END = true;
    setObjectName(QStringLiteral("QZRXDBGrid"));
    FDelegate = new TQzGridDelegate(*this, this);
    setItemDelegate(FDelegate);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    FFrozen = new TQzFrozenColumns(*this);
    viewport()->stackUnder(FFrozen);
    FCorner = new TQzCornerButton(*this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { SafeCall([&] { ColumnsLaidOut(); }); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this] { SafeCall([&] { ColumnsLaidOut(); }); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        SafeCall([&] {
            SnapHorizontalScroll(value);
            ColumnsLaidOut();
        });
    });
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this,
            [this](int value) { SafeCall([&] { VerticalSliderMoved(value); }); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
            [this] { SafeCall([&] { VerticalSliderReleased(); }); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { GridSafeCall([&] { TitleClick(logical); }); });
    if (TQzRxDBGridPopup* shared = TQzRxDBGridPopup::Shared())
        FPopupMenu = shared->GetPopupMenu();
    FCellEditors = std::make_unique<TQzCellEditors>(*this);
    ApplyOptions();
}

TQZRXDBGrid::~TQZRXDBGrid() {
    FDestroying = true;
    FDelegate->Detach();  // a refused text may keep its editor open to the end
    FCellEditors.reset(); // gives the float field back
    if (FSummaryFooter)
        FSummaryFooter->UnhookDataSet();
    UnhookDataSet();
    if (FTimerDrawCell)
        FTimerDrawCell->stop();
    FFrozen->setModel(nullptr);
    setModel(nullptr);
    delete FModel;
    FModel = nullptr;
    FSourceModel.reset();
}

// ---- data

TDataSet* TQZRXDBGrid::DataSet() const {
    return FLink->DataSet();
}

bool TQZRXDBGrid::DataSetActive() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active();
}

void TQZRXDBGrid::SetDataSource(TDataSource* Value) {
    if (Value == FDataSource && FSourceModel)
        return;
    const bool hooked = FLoaded;
    if (hooked)
        UnhookDataSet();
    FDataSource = Value;
    FLink->SetDataSource(Value);
    CreateModel();
    if (hooked)
        HookDataSet();
}

void TQZRXDBGrid::CreateModel() {
    TQzGridModel* oldModel = FModel;
    std::unique_ptr<TDataSetTableModel> oldSource = std::move(FSourceModel);
    FColumns.Remember();
    FSourceModel = std::make_unique<TDataSetTableModel>(FDataSource);
    // Heard before the view and its selection hear them: the current cell the view moves as its row goes
    // (or as the view resets) moves no record. The model tells the cursor's row again afterwards.
    connect(FSourceModel.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { ModelAboutToReset(); });
    for (auto rows : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(FSourceModel.get(), rows, this, [this] { FModelChanging = true; });
    FModel = new TQzGridModel(FColumns, this);
    FModel->setSourceModel(FSourceModel.get());
    FFrozen->setModel(nullptr);
    setModel(FModel);
    delete oldModel;
    oldSource.reset();
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { SafeCall([&] { ModelWasReset(); }); });
    // Rows read in, inserted or taken away above the current one move its editor with it. The view lays
    // its rows out later: the cursor's row, which may be among the new ones, is to be in reach now.
    for (auto rows : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FModel, rows, this, [this] {
            FModelChanging = false;
            updateGeometries();
            PlaceCellEditors();
        });
    connect(FSourceModel.get(), &QAbstractItemModel::dataChanged, this, [this] { ShowStoredText(); });
    connect(FSourceModel.get(), &TDataSetTableModel::currentRowChanged, this,
            [this](int row) { SafeCall([&] { FollowCursor(row); }); });
    ModelWasReset();
}

// A reset (rows read again, a new order, the dataset opened again) takes the view's current cell and its
// open text editor away. The cell comes back from the dataset's cursor, which a reset never moves, before
// anything can give the view the focus without one (the view would make the first cell current, and the
// cursor would follow it there); the focus comes back where it was, so the next key goes to the same
// record.
void TQZRXDBGrid::ModelAboutToReset() {
    FColumns.Remember();
    // No current cell: the dataset was closed and opens again; the column of before it closed comes back.
    if (currentIndex().isValid()) {
        const TQzColumn* current = SelectedColumn();
        FResetColumn = current ? current->FieldName() : QString();
    }
    QWidget* focus = QApplication::focusWidget();
    FResetFocus = focus && (focus == this || isAncestorOf(focus)) ? focus : nullptr;
    FHoldEditors = true;
    FModelChanging = true;
}

void TQZRXDBGrid::ModelWasReset() {
    {
        // No editor leaves (giving the focus away) before the cell is back.
        FHoldEditors = FModelChanging = true;
        const auto resetting = qScopeGuard([this] { FHoldEditors = FModelChanging = false; });
        FColumns.Rebuild();
        ApplyOptions();
        FFrozen->Sync();
        if (FSummaryFooter && FSummaryFooterVisible)
            FSummaryFooter->LayoutBoxes();
        UpdateInterfaceColumns();
        updateGeometries(); // the cursor's row in reach of the scroll bar before the view lays out later
        FollowCursor(FSourceModel ? FSourceModel->CurrentRow() : -1);
    }
    PlaceCellEditors();
    RestoreFocus();
}

// An in-cell editor that had the focus is laid over the same cell again and takes it back; the grid's
// own text editor is gone with the reset (its text was written first), and the grid takes the focus.
void TQZRXDBGrid::RestoreFocus() {
    const QPointer<QWidget> was = std::exchange(FResetFocus, nullptr);
    if (!was || !isVisible())
        return;
    QWidget* focus = QApplication::focusWidget();
    if (was != this && !viewport()->isAncestorOf(was) && was->isVisible() && was->isEnabled()) {
        if (focus != was)
            was->setFocus(Qt::OtherFocusReason);
    } else if (!(focus && (focus == this || isAncestorOf(focus)) && focus->isVisible())) {
        setFocus(Qt::OtherFocusReason);
    }
}

// The view would make its first cell current as it gets the focus without a current cell: the cell of the
// cursor's record comes first.
void TQZRXDBGrid::focusInEvent(QFocusEvent* e) {
    if (!currentIndex().isValid() && FSourceModel)
        SafeCall([&] { FollowCursor(FSourceModel->CurrentRow()); });
    QTableView::focusInEvent(e);
}

// The dataset's cursor moved: the view's current row follows, keeping its column.
void TQZRXDBGrid::FollowCursor(int Row) {
    if (!FModel)
        return;
    FModel->CurrentRow = Row;
    verticalHeader()->viewport()->update();
    if (Row < 0 || Row >= FModel->rowCount())
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (const TQzColumn* kept = column < 0 ? FColumns.FindField(FResetColumn) : nullptr)
        column = kept->Logical(); // rows came or went (Insert, say): the cell stays in its column
    if (column < 0 || isColumnHidden(column)) {
        column = -1;
        for (int place = 0; place < horizontalHeader()->count() && column < 0; ++place)
            if (!isColumnHidden(horizontalHeader()->logicalIndex(place)))
                column = horizontalHeader()->logicalIndex(place);
    }
    if (column < 0 || (currentIndex().row() == Row && currentIndex().column() == column))
        return;
    TFlagGuard guard(FFollowing);
    const auto flags =
        (FOptions & dgMultiSelect) ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect;
    selectionModel()->setCurrentIndex(FModel->index(Row, column), flags);
}

void TQZRXDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (FCellEditors && previous.isValid() && current.column() != previous.column())
        SafeCall([&] { FCellEditors->ColExit(); });
    // The cursor moved on its own (a find, a walk, the host) off the text editor's row: the move wrote
    // the editor's text into its row, so the editor goes without writing again, which would take the
    // cursor back to that row. Back on its own row (a move refused for its text) it stays, text and all.
    if (FFollowing)
        if (QWidget* editor = OpenTextEditor(); editor && FDelegate->OpenIndex().row() != current.row())
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    {
        // The view lays its rows out and scrolls to the new cell: the editors wait for it to be in sight,
        // rather than leave (giving the focus away) from a cell not scrolled to yet.
        TFlagGuard hold(FHoldEditors);
        QTableView::currentChanged(current, previous);
    }
    PlaceCellEditors();
    if (FFollowing || FModelChanging || !current.isValid() || !FSourceModel ||
        current.row() == FSourceModel->CurrentRow())
        return;
    GridSafeCall([&] { FSourceModel->SetCurrentRow(current.row()); });
    // A move the dataset refused (a record that would not post): the view goes back to the cursor, and
    // the cell's editor, where the value refused may stand, takes the focus back.
    if (FSourceModel && FSourceModel->CurrentRow() != current.row())
        QTimer::singleShot(0, this, [this] {
            SafeCall([&] {
                if (!FSourceModel)
                    return;
                FollowCursor(FSourceModel->CurrentRow());
                if (FCellEditors && hasFocus())
                    FCellEditors->FocusCurrent();
            });
        });
}

QWidget* TQZRXDBGrid::OpenTextEditor() const {
    QWidget* editor = FDelegate->OpenEditor();
    return editor && editor->isVisible() && editor->parentWidget() == viewport() ? editor : nullptr;
}

// Only the text of the cursor's row: a walk with controls disabled may post other rows meanwhile.
void TQZRXDBGrid::CommitOpenEditor() {
    QWidget* editor = OpenTextEditor();
    if (!editor || !FSourceModel || FDelegate->OpenIndex().row() != FSourceModel->CurrentRow())
        return;
    commitData(editor);
    FDelegate->RaiseRefusal();
    TQzGridDelegate::Written(editor);
}

// Not while the editor writes its own text (an OnSetText handler may set the field again).
void TQZRXDBGrid::DropOpenEdit(TField* Field) {
    QWidget* editor = OpenTextEditor();
    if (!editor || !FSourceModel || FDelegate->Writing())
        return;
    const QPersistentModelIndex& index = FDelegate->OpenIndex();
    const TQzColumn* column = FColumns.ByLogical(index.column());
    if (index.row() == FSourceModel->CurrentRow() && column && column->Field() == Field)
        FDelegate->Discard(editor, index);
}

// Typing puts the record in edit: a text editor still modified over a record back in browse shows text that
// is no longer the record's (the host cancelled it; a post stored it already), which the next key would
// store. It shows the stored value again.
void TQZRXDBGrid::ShowStoredText() {
    QWidget* editor = OpenTextEditor();
    TDataSet* ds = DataSet();
    if (editor && ds && ds->State() == TDataSetState::dsBrowse && FSourceModel &&
        FDelegate->OpenIndex().row() == FSourceModel->CurrentRow())
        FDelegate->ShowStored(editor);
}

// A text the field refused keeps the grid's text editor open (Esc still closes it, cancelling the row).
void TQZRXDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint != QAbstractItemDelegate::RevertModelCache && !FDelegate->MayClose(editor))
        return;
    QTableView::closeEditor(editor, hint);
}

int TQZRXDBGrid::SelectedIndex() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? horizontalHeader()->visualIndex(index.column()) : -1;
}

void TQZRXDBGrid::SetSelectedIndex(int Index) {
    TQzColumn* column = FColumns.Items(Index);
    if (!column || !FModel)
        return;
    const int row = currentIndex().isValid() ? currentIndex().row() : std::max(0, FSourceModel->CurrentRow());
    if (row >= FModel->rowCount())
        return;
    const auto flags =
        (FOptions & dgMultiSelect) ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect;
    selectionModel()->setCurrentIndex(FModel->index(row, column->Logical()), flags);
}

TQzColumn* TQZRXDBGrid::SelectedColumn() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? FColumns.ByLogical(index.column()) : nullptr;
}

TField* TQZRXDBGrid::SelectedField() const {
    TQzColumn* column = SelectedColumn();
    return column ? column->Field() : nullptr;
}

std::vector<int> TQZRXDBGrid::SelectedRows() const {
    std::vector<int> rows;
    if (!(FOptions & dgMultiSelect) || !selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---- Loaded and the hooks

void TQZRXDBGrid::Loaded() {
    if (FLoaded)
        return;
    FOldGetCellParams = OnGetCellParams;
    OnGetCellParams = TGetCellParamsEvent::Bind(this, &TQZRXDBGrid::CellParamsHook);
    FLoaded = true;
    HookDataSet();
    ColumnsLaidOut();
}

void TQZRXDBGrid::HookDataSet() {
    QPointer<TQZRXDBGrid> self(this);
    if (TDataSet* ds = DataSet(); ds && !(ds->BeforeClose == FBeforeCloseHook && FBeforeCloseHook)) {
        FDatasetBeforeClose = ds->BeforeClose;
        const TDataSetNotifyEvent old = FDatasetBeforeClose;
        // A grid that is gone leaves the dataset with the handler it found.
        FBeforeCloseHook = [self, old](TDataSet* DataSet) {
            if (self)
                self->DataSetBeforeClose(DataSet);
            else
                old(DataSet);
        };
        ds->BeforeClose = FBeforeCloseHook;
        FHookedDataSet = ds;
    }
    if (FDataSource) {
        FOldDataChange = FDataSource->OnDataChange;
        const TDataChangeEvent old = FOldDataChange;
        FDataChangeHook = [self, old](TObject* Sender, TField* Field) {
            if (self)
                self->DataSourceDataChange(Sender, Field);
            else
                old(Sender, Field);
        };
        FDataSource->OnDataChange = FDataChangeHook;
        FHookedSource = FDataSource;
    }
    if (FSummaryFooter && FSummaryFooterVisible)
        FSummaryFooter->HookDataSet();
}

// Gives back the handlers the grid took, as long as their owners are still the live ones the grid's
// link knows.
void TQZRXDBGrid::UnhookDataSet() {
    if (FHookedDataSet && FHookedDataSet == DataSet() && FHookedDataSet->BeforeClose == FBeforeCloseHook)
        FHookedDataSet->BeforeClose = FDatasetBeforeClose;
    if (FHookedSource && FHookedSource == FLink->DataSource() &&
        FHookedSource->OnDataChange == FDataChangeHook)
        FHookedSource->OnDataChange = FOldDataChange;
    FHookedDataSet = nullptr;
    FHookedSource = nullptr;
}

void TQZRXDBGrid::DataSetBeforeClose(TDataSet* ADataSet) {
    SetSelectedFilterCode();
    if (FCellEditors)
        FCellEditors->Unbind();
    FDatasetBeforeClose(ADataSet);
    if (FSummaryFooter)
        FSummaryFooter->CloseDataSet();
}

void TQZRXDBGrid::DataSourceDataChange(TObject* Sender, TField* Field) {
    try {
        FOldDataChange(Sender, Field);
        if (FSummaryFooter && FSummaryFooterVisible && FSummaryFooter->isVisible() && DataSetActive())
            if (FSummaryFooter->ControlsDisabled || FSummaryFooter->Stale())
                FSummaryFooter->Calc();
    } catch (...) {
        // The data-change hook never stops the dataset's own work.
    }
}

void TQZRXDBGrid::LinkActive(bool Value) {
    if (!Value || !FSorter.Ready() || FSorter.SortCombo->currentIndex() < 0)
        return;
    const int item = FSorter.SortCombo->currentIndex();
    if (item >= FSorter.SortCombo->FieldList().Count())
        return;
    const QString origin = FSorter.SortCombo->FieldList()[item];
    for (TField* field : DataSet()->Fields())
        if (field->Origin == origin) {
            SetSortMarker(field->FieldName(),
                          FSorter.DescCheck->isChecked() ? TSortMarker::smDown : TSortMarker::smUp);
            return;
        }
}

// ---- cell drawing

void TQZRXDBGrid::GetCellParams(int Row, TQzColumn& Column, QFont& Font, TColor& FontColor,
                                TColor& Background, bool Highlight) {
    TDataSet* ds = DataSet();
    FDrawRow = Row;
    try {
        if (ds && ds->Active() && Row >= 0 && Row < ds->ViewCount()) {
            TDataSet::TRowScope scope(*ds, Row);
            OnGetCellParams(this, Column.Field(), Font, FontColor, Background, Highlight);
        } else {
            OnGetCellParams(this, Column.Field(), Font, FontColor, Background, Highlight);
        }
    } catch (...) {
        // A failing handler leaves the cell as the column has it: painting never raises.
    }
    FDrawRow = -1;
}

void TQZRXDBGrid::CellParamsHook(TObject* Sender, TField* Field, QFont& AFont, TColor& AFontColor,
                                 TColor& Background, bool Highlight) {
    if (FQz_AlternateColor != clNone && DataSet() && !FOldGetCellParams) {
        const int recNo = FDrawRow + 1;
        if (recNo % 2 == 1 && (Background == clWhite || Background == clWindow))
            Background = FQz_AlternateColor;
    }
    if (Highlight) {
        Background = clHighlight;
        AFontColor = clHighlightText;
    }
    FOldGetCellParams(Sender, Field, AFont, AFontColor, Background, Highlight);
}

void TQZRXDBGrid::SetQz_AlternateColor(TColor Value) {
    FQz_AlternateColor = Value;
    viewport()->update();
    FFrozen->viewport()->update();
}

QTimer* TQZRXDBGrid::GetTimerDrawCell() {
    if (!FTimerDrawCell) {
        FTimerDrawCell = new QTimer(this);
        FTimerDrawCell->setInterval(2000);
        connect(FTimerDrawCell, &QTimer::timeout, this, [this] {
            SafeCall([&] {
                FTimerDrawBlink = !FTimerDrawBlink;
                viewport()->update();
                FFrozen->viewport()->update();
            });
        });
    }
    return FTimerDrawCell;
}

// ---- options and look

void TQZRXDBGrid::SetOptions(TDBGridOptions Value) {
    FOptions = Value;
    ApplyOptions();
}

void TQZRXDBGrid::ApplyOptions() {
    horizontalHeader()->setVisible(FOptions & dgTitles);
    verticalHeader()->setVisible(FOptions & dgIndicator);
    horizontalHeader()->setSectionResizeMode((FOptions & dgColumnResize) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    setShowGrid(FOptions & (dgColLines | dgRowLines));
    setTabKeyNavigation(FOptions & dgTabs);
    if (FOptions & dgMultiSelect) {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
    } else {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior((FOptions & dgRowSelect) ? QAbstractItemView::SelectRows
                                                      : QAbstractItemView::SelectItems);
    }
    ApplyEditTriggers();
    if (FFrozen)
        FFrozen->Sync();
    PlaceChildren();
}

void TQZRXDBGrid::ApplyEditTriggers() {
    if (FReadOnly || !(FOptions & dgEditing))
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    else
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
}

void TQZRXDBGrid::SetReadOnly(bool Value) {
    FReadOnly = Value;
    ApplyEditTriggers();
    PlaceCellEditors();
}

void TQZRXDBGrid::SetFixedCols(int Value) {
    FFixedCols = std::max(0, Value);
    FFrozen->Sync();
    ColumnsLaidOut();
}

int TQZRXDBGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TQZRXDBGrid::SetDefaultRowHeight(int Value) {
    if (Value <= 0)
        return;
    verticalHeader()->setMinimumSectionSize(std::min(Value, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(Value);
    FFrozen->Sync();
}

void TQZRXDBGrid::SetHideScroll(bool Value) {
    FHideScroll = Value;
    const auto policy = Value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void TQZRXDBGrid::SetDefaultPopupMenu(bool Value) {
    FDefaultPopupMenu = Value;
    TQzRxDBGridPopup* shared = TQzRxDBGridPopup::Shared();
    if (!Value && shared && FPopupMenu == shared->GetPopupMenu())
        FPopupMenu = nullptr;
}

bool TQZRXDBGrid::CornerButtonShown() const {
    return (FOptions & dgTitles) && (FOptions & dgIndicator) && TK_QzRxDBGridGenelF::Shared() &&
           Qz_PopupMenuType == TQzGridPopupMenuType::gptFullMenu;
}

void TQZRXDBGrid::ApplyInterfaceFlags() {
    horizontalHeader()->setSectionsMovable(TitleButtonColumnMove);
}

void TQZRXDBGrid::UpdateInterfaceColumns() {
    Columns.clear();
    FInterfaceColumns.clear();
    for (int i = 0; i < FColumns.Count(); ++i) {
        TQzColumn* column = FColumns.Items(i);
        if (FDeletedColumns.contains(column->FieldName()))
            continue;
        FInterfaceColumns.push_back(column);
        TQzGridColumn item;
        item.FieldName = column->FieldName();
        item.Visible = column->Visible();
        item.Title = column->Look.TitleCaption;
        item.Width = column->Width();
        item.DropDownRows = column->Look.DropDownRows;
        item.PickList = column->Look.PickList;
        Columns.push_back(item);
    }
}

void TQZRXDBGrid::SetColumnVisible(int Index, bool Visible) {
    if (Index < 0 || Index >= int(FInterfaceColumns.size()))
        return;
    FInterfaceColumns[size_t(Index)]->SetVisible(Visible);
    UpdateInterfaceColumns();
}

void TQZRXDBGrid::DeleteColumn(int Index) {
    if (Index < 0 || Index >= int(FInterfaceColumns.size()))
        return;
    TQzColumn* column = FInterfaceColumns[size_t(Index)];
    FDeletedColumns << column->FieldName();
    column->SetVisible(false);
    UpdateInterfaceColumns();
}

void TQZRXDBGrid::SetColumnPickList(int Index, const QStringList& PickList) {
    if (Index < 0 || Index >= int(FInterfaceColumns.size()))
        return;
    FInterfaceColumns[size_t(Index)]->Look.PickList = PickList;
    UpdateInterfaceColumns();
}

void TQZRXDBGrid::AddOzelAlanColumn(const TOzelAlanKolon& Column) {
    TQzColumnLook look = FColumns.DefaultLook(nullptr);
    look.TitleCaption = Column.Caption;
    if (Column.DropDownRows >= 0)
        look.DropDownRows = Column.DropDownRows;
    look.PickList = Column.PickList;
    FColumns.Define(Column.FieldName, look, Column.Width);
    UpdateInterfaceColumns();
}

// ---- geometry: the footer under the rows, the frozen columns, the corner button

void TQZRXDBGrid::updateGeometries() {
    const int scrolled = horizontalScrollBar()->value();
    {
        TFlagGuard snapping(FSnapping); // the view's own range may cut the position short for a moment
        QTableView::updateGeometries();
    }
    if (FDestroying)
        return;
    if (FFixedCols > 0 && horizontalScrollBar()->maximum() > 0) {
        // The last position is a column start too, even if that leaves room after the last column.
        const std::vector<int> stops = ScrollStops();
        const auto end = std::lower_bound(stops.begin(), stops.end(), horizontalScrollBar()->maximum());
        if (end != stops.end())
            horizontalScrollBar()->setMaximum(*end);
        if (scrolled <= horizontalScrollBar()->maximum() && scrolled != horizontalScrollBar()->value())
            horizontalScrollBar()->setValue(scrolled);
    }
    const int footer = (FSummaryFooter && FSummaryFooterVisible) ? FSummaryFooter->height() : 0;
    QMargins margins = viewportMargins();
    if (margins.bottom() != footer) {
        margins.setBottom(footer);
        setViewportMargins(margins);
    }
    PlaceChildren();
}

void TQZRXDBGrid::PlaceChildren() {
    if (!FCorner || !FFrozen || FDestroying)
        return; // still being made, or going
    const QRect cells = viewport()->geometry();
    const int titles = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
    const int indicator = verticalHeader()->isVisible() ? verticalHeader()->width() : 0;
    const bool corner = CornerButtonShown();
    FCorner->setVisible(corner && indicator > 0 && titles > 0);
    if (corner)
        FCorner->setGeometry(cells.x() - indicator, cells.y() - titles, indicator, titles);
    FCorner->raise();
    FFrozen->Place();
    if (FSummaryFooter && FSummaryFooterVisible) {
        const QRect inner = contentsRect();
        FSummaryFooter->setGeometry(inner.x(), cells.bottom() + 1, cells.right() - inner.x() + 1,
                                    FSummaryFooter->height());
        FSummaryFooter->raise();
        SafeCall([&] { FSummaryFooter->LayoutBoxes(); }); // runs inside the view's resize and layout
    }
    PlaceCellEditors();
}

void TQZRXDBGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    PlaceChildren();
}

void TQZRXDBGrid::showEvent(QShowEvent* e) {
    SafeCall([&] {
        if (!FLoaded)
            Loaded();
        ApplyInterfaceFlags();
    });
    QTableView::showEvent(e);
    PlaceChildren();
}

void TQZRXDBGrid::ColumnsLaidOut() {
    if (FColumnsUpdate > 0 || !FFrozen || FDestroying)
        return;
    FFrozen->Sync();
    if (FSummaryFooter && FSummaryFooterVisible)
        FSummaryFooter->LayoutBoxes();
    PlaceCellEditors();
}

// ---- in-cell editors

void TQZRXDBGrid::PlaceCellEditors() {
    if (FCellEditors && !FDestroying && !FHoldEditors)
        SafeCall([&] { FCellEditors->Place(); });
}

void TQZRXDBGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    PlaceCellEditors();
}

bool TQZRXDBGrid::ColumnReadOnly(const TQzColumn& Column) const {
    const TField* field = Column.Field();
    const TDataSet* ds = DataSet();
    return FReadOnly || !(FOptions & dgEditing) || Column.Look.ReadOnly || !field || field->ReadOnly ||
           field->FieldKind() != TFieldKind::fkData || !ds || !ds->CanModify();
}

TQzDGCheckBox* TQZRXDBGrid::DGCheckBox() const {
    return FCellEditors ? FCellEditors->FDGCheckBox : nullptr;
}

bool TQZRXDBGrid::CanEditCell(TField* Field) {
    if (FCellEditors)
        FCellEditors->FloatHook.Hook(Field);
    bool allow = true;
    OnCanEditCell(this, Field, allow);
    return allow;
}

// The grid's own text editor opens only where no in-cell editor serves and the window allows it.
bool TQZRXDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opens = state() != EditingState && index.isValid() && (index.flags() & Qt::ItemIsEditable) &&
                       (trigger == AllEditTriggers || (editTriggers() & trigger));
    if (opens) {
        bool allowed = false;
        SafeCall([&] {
            TQzColumn* column = FColumns.ByLogical(index.column());
            allowed = !(column && FCellEditors && FCellEditors->ServesCell(*column)) &&
                      CanEditCell(column ? column->Field() : nullptr);
        });
        if (!allowed)
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

// Leaving the grid (not for its own editors) gives the float field back.
void TQZRXDBGrid::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    QWidget* next = QApplication::focusWidget();
    if (FCellEditors && !(next && isAncestorOf(next)))
        FCellEditors->FloatHook.Release();
}

void TQZRXDBGrid::BeginColumnsUpdate() {
    ++FColumnsUpdate;
}

void TQZRXDBGrid::EndColumnsUpdate() {
    if (FColumnsUpdate > 0 && --FColumnsUpdate == 0) {
        ColumnsLaidOut();
        UpdateInterfaceColumns();
    }
}

// The scroll positions at which a scrolling column starts right after the fixed ones.
std::vector<int> TQZRXDBGrid::ScrollStops() const {
    std::vector<int> stops{0};
    for (int place = FFixedCols; place < horizontalHeader()->count(); ++place) {
        const int logical = horizontalHeader()->logicalIndex(place);
        if (!isColumnHidden(logical))
            stops.push_back(stops.back() + columnWidth(logical));
    }
    return stops;
}

// With fixed columns the others scroll by whole columns: the first one shown starts where the fixed
// ones end, never half hidden beneath them.
void TQZRXDBGrid::SnapHorizontalScroll(int Value) {
    QScrollBar* bar = horizontalScrollBar();
    if (FFixedCols <= 0 || FSnapping) {
        FLastScroll = Value;
        return;
    }
    const std::vector<int> stops = ScrollStops();
    int target = Value;
    if (Value > FLastScroll) {
        const auto up = std::lower_bound(stops.begin(), stops.end(), Value);
        target = up == stops.end() ? bar->maximum() : *up;
    } else {
        const auto up = std::upper_bound(stops.begin(), stops.end(), Value);
        target = *std::prev(up);
    }
    target = std::min(target, bar->maximum());
    FLastScroll = target;
    if (target != Value) {
        TFlagGuard snapping(FSnapping);
        bar->setValue(target);
    }
}

int TQZRXDBGrid::FrozenWidth() const {
    return FFrozen ? FFrozen->CoveredWidth() : 0;
}

bool TQZRXDBGrid::ColumnPlace(const TQzColumn& Column, int& Left) const {
    if (!Column.Visible())
        return false;
    const int place = Column.Index();
    const int cellsLeft = viewport()->geometry().x();
    if (place < FFixedCols) {
        int x = 0;
        for (int p = 0; p < place; ++p) {
            const int logical = horizontalHeader()->logicalIndex(p);
            if (!isColumnHidden(logical))
                x += columnWidth(logical);
        }
        Left = cellsLeft + x;
        return true;
    }
    const int x = columnViewportPosition(Column.Logical());
    if (x < FrozenWidth())
        return false; // scrolled out to the left or under the fixed columns
    Left = cellsLeft + x;
    return true;
}

// The fixed columns stay where they are: scrolling to one of them moves only the rows, and a column
// that would end up under them is brought out.
void TQZRXDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int before = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || FFixedCols <= 0)
        return;
    if (horizontalHeader()->visualIndex(index.column()) < FFixedCols) {
        horizontalScrollBar()->setValue(before);
        return;
    }
    const int x = columnViewportPosition(index.column());
    if (x < FrozenWidth())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (FrozenWidth() - x));
}

// ---- pop-up placement

QWidget* TQZRXDBGrid::GridWidget() {
    return viewport();
}

QRect TQZRXDBGrid::CurrentCellRect() const {
    return visualRect(currentIndex());
}

QRect TQZRXDBGrid::GridCurrentCellRect() const {
    return CurrentCellRect().translated(viewport()->pos());
}

int TQZRXDBGrid::RowHeight(int Row) const {
    const int height = rowHeight(Row);
    return height > 0 ? height : DefaultRowHeight();
}

// ---- the general component and the layout files it brings

void TQZRXDBGrid::SetQzGenel1(TQzGenelCmp* Value) {
    FQzGenel = Value;
    ApplyInterfaceFlags();
    ReadTabOrderFile();
    RaporGridSakla2();
    TranslateFooterHints();
}

void TQZRXDBGrid::SetQZ_IniEkParam(const QString& Value) {
    if (Value == FQZ_IniEkParam)
        return;
    Load(GetIniFileNameOrj());
    FQZ_IniEkParam = Value;
    RaporGridSakla2();
}

void TQZRXDBGrid::TranslateFooterHints() {
    if (FSummaryFooter && FQzGenel)
        FSummaryFooter->TranslateHints(*FQzGenel);
}

QString TQZRXDBGrid::OwnerClassName() const {
    if (auto* object = dynamic_cast<QObject*>(Owner()))
        return QString::fromLatin1(object->metaObject()->className());
    return {};
}

bool TQZRXDBGrid::ShellExec(const QString& FileName, const QString& Params) {
    if (OnShellExec)
        return OnShellExec(FileName, Params);
    if (const TQzGenelCmp* genel = FQzGenel ? FQzGenel : GlobalQzGenel)
        return genel->ShellExec(FileName, Params);
    try {
        return StartDetached(FileName, Params);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- dialogs of other units

void TQZRXDBGrid::Customize() {
    if (!DataSetActive())
        return;
    if (TQzGridCommands::Run(TQzGridCommand::Customize, *this)) {
        OnCustomize(this);
        Save(GetIniFileNameUser());
    }
}

void TQZRXDBGrid::SeciliCikti() {
    if (FDataSource)
        TQzGridCommands::Run(TQzGridCommand::SelectedOutput, *this);
}

void TQZRXDBGrid::ExecuteFindDialog() {
    if (DataSetActive())
        TQzGridCommands::Run(TQzGridCommand::Find, *this);
}

void TQZRXDBGrid::ExecuteTabOrderDialog() {
    if (!FReadOnly)
        TQzGridCommands::Run(TQzGridCommand::TabOrder, *this);
}

// ---- the pop-up menu

void TQZRXDBGrid::contextMenuEvent(QContextMenuEvent* e) {
    SafeCall([&] {
        TK_QzRxDBGridGenelF* form = TK_QzRxDBGridGenelF::Shared();
        if (!FPopupMenu)
            return;
        if (form && FPopupMenu == form->PopupGrid)
            form->PopupGridPopup(this);
        FPopupMenu->exec(e->globalPos());
    });
}

// ---- sorting

void TQZRXDBGrid::SetSortMarker(const QString& FieldName, TSortMarker Marker) {
    FSortedField = FieldName;
    FSortMarker = Marker;
    TQzColumn* column = FColumns.FindField(FieldName);
    horizontalHeader()->setSortIndicatorShown(column && Marker != TSortMarker::smNone);
    if (column)
        horizontalHeader()->setSortIndicator(
            column->Logical(), Marker == TSortMarker::smDown ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TQZRXDBGrid::TitleClick(int Logical) {
    TQzColumn* column = FColumns.ByLogical(Logical);
    TDataSet* ds = DataSet();
    if (!column || !ds || !ds->Active())
        return;
    const QString name = column->FieldName();
    const TSortMarker next =
        (FSortedField == name && FSortMarker == TSortMarker::smUp) ? TSortMarker::smDown : TSortMarker::smUp;
    if (!FSorter.Ready()) {
        // Without a sort chooser the grid orders the dataset's rows itself.
        SetSortMarker(name, next);
        ds->SetIndexFieldNames(next == TSortMarker::smDown ? name + QStringLiteral(":D") : name);
        return;
    }
    TField* field = ds->FindField(name);
    const int item = field ? FSorter.SortCombo->FieldList().IndexOf(field->Origin) : -1;
    if (!field || item < 0)
        return;
    SetSortMarker(name, next);
    FSorter.SortCombo->setCurrentIndex(item);
    FSorter.DescCheck->setChecked(next == TSortMarker::smDown);
    FSorter.FilterAction->trigger();
    viewport()->update();
}

// ---- the selection filter

// A key value as SQL text: whole numbers as numbers, everything else as a quoted literal.
static QString SqlKeyLiteral(const TField& Field) {
    if (Field.IsNull())
        return QStringLiteral("NULL");
    if (IsIntegerType(Field.DataType()))
        return QString::number(Field.AsLargeInt());
    return SQLValueLiteral(Field.AsString());
}

void TQZRXDBGrid::SetSelectedFilterCode() {
    FLastFilterCode.clear();
    const std::vector<int> rows = SelectedRows();
    TDataSet* ds = DataSet();
    if (rows.empty() || !ds || !ds->Active())
        return;
    TField* key = nullptr;
    for (TField* field : ds->Fields())
        if (field->Origin == F_FieldOrigin) {
            key = field;
            break;
        }
    QString list;
    if (key) {
        TQzDataSetWalk walk(this, ds, TQzDataSetWalk::RestorePosition); // the dataset may stay open
        for (int row : rows) {
            ds->SetRecNo(row + 1);
            list += QLatin1Char(',') + SqlKeyLiteral(*key);
        }
    }
    FLastFilterCode = QStringLiteral(" AND %1 IN (-1%2)").arg(F_FieldOrigin, list);
}

QString TQZRXDBGrid::GetSelectedFilterCode(const QString& FilterGroup) const {
    if (FDataSource && DataSet() && FilterGroup == F_FilterGroup && !F_FieldOrigin.trimmed().isEmpty())
        return FLastFilterCode;
    return {};
}
