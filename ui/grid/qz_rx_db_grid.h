#pragma once

#include "data/db/data_source.h"
#include "data/db/dataset.h"
#include "data/qz_genel_data_types.h"
#include "foundation/widgets/ui_services.h"
#include "platform/component.h"
#include "platform/event.h"
#include "platform/string_list.h"
#include "ui/grid/color_names.h"
#include "ui/grid/qz_columns.h"
#include "ui/grid/qz_db_grid_sorter.h"
#include "ui/grid/qz_detail_grids.h"
#include "ui/grid/qz_summary_footer_collection.h"
#include "ui/popup/grid_cell_place.h"

#include <QFlags>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTableView>
#include <memory>
#include <vector>

class QTimer;
class TDataSetTableModel;
class TQzGridModel;
class TQzGridDelegate;
class TQzFrozenColumns;
class TQzCornerButton;
class TQzSummaryFooter;
class TQzFooterCalcEdit;
class TQzGenelCmp;
class TQzCellEditors;
class TQzDGCheckBox;

enum TDBGridOption {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

enum class TQzGridPopupMenuType { gptFullMenu, gptExcel };
enum class TSortMarker { smNone, smDown, smUp };

// What a cell is painted with; a handler may change the font, its colour and the background.
using TGetCellParamsEvent = TEvent<void(TObject* Sender, TField* Field, QFont& AFont, TColor& AFontColor,
                                        TColor& Background, bool Highlight)>;
// Asked before a cell's text is edited; AllowEdit false keeps the cell from being edited.
using TCanEditCellEvent = TEvent<void(TObject* Grid, TField* Field, bool& AllowEdit)>;
// Starts a program or opens a file the way the shell would; true when started. Tests put their own in.
using TShellExecEvent = TEvent<bool(const QString& FileName, const QString& Params)>;

// The library's data grid: a table view over the dataset of its data source, whose current row is the
// dataset's cursor (moving either moves both). The view asks the dataset for the rows it paints and
// holds none of them. On top of the view: per-user column layouts in files, exports, a summary
// footer, frozen columns, alternate row colours, a shared pop-up menu, a column-visibility corner
// button, a selection filter for SQL and keys that copy and size.
class TQZRXDBGrid : public QTableView,
                    public TComponent,
                    public IQzDataGrid,
                    public IGridCellPlace,
                    public IOzelAlanGrid {
public:
    explicit TQZRXDBGrid(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQZRXDBGrid() override;
    using QTableView::edit;

    // Called once the window has set the grid up (the end of its stored layout): installs the hooks on
    // the dataset and the data source. The first show calls it when the window did not.
    void Loaded();
    bool LoadedComplated() const { return FLoaded; }

    // ---- data
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    bool DataSetActive() const;
    TQzColumns& GridColumns() { return FColumns; }
    const TQzColumns& GridColumns() const { return FColumns; }
    // The column and field of the current cell; -1 / null without one.
    int SelectedIndex() const;
    void SetSelectedIndex(int Index);
    TField* SelectedField() const;
    TQzColumn* SelectedColumn() const;
    TDataSetTableModel* SourceModel() const { return FSourceModel.get(); }
    TQzGridModel* GridModel() const { return FModel; }

    // ---- the grid's own look and behaviour
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int Value);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int Value);
    bool HideScroll() const { return FHideScroll; }
    void SetHideScroll(bool Value);
    TColor Qz_AlternateColor() const { return FQz_AlternateColor; }
    void SetQz_AlternateColor(TColor Value);
    TColor Color = clWindow;
    QString About() const { return QStringLiteral("s1.09"); }

    // ---- published properties
    QPointer<QStatusBar> StatusBar;
    TNotifyEvent OnCustomize;
    TGetCellParamsEvent OnGetCellParams;
    TShellExecEvent OnShellExec;
    TCanEditCellEvent OnCanEditCell;
    QString QZ_IniEkParam() const { return FQZ_IniEkParam; }
    void SetQZ_IniEkParam(const QString& Value);
    TDetailGrids& QZ_DetailGrid() { return FDetailGrids; }
    bool DefaultPopupMenu() const { return FDefaultPopupMenu; }
    void SetDefaultPopupMenu(bool Value);
    bool GridSaveMD5 = false;
    TStringList BoolControlsList;
    TStringList TStampControlsList;
    TStringList Qz_ComboList;
    TQzGridPopupMenuType Qz_PopupMenuType = TQzGridPopupMenuType::gptFullMenu;
    bool Qz_CustomTabOrder = false;
    TQzDBGridSorter& Qz_Sorter() { return FSorter; }
    bool Qz_SummaryFooter() const { return FSummaryFooterVisible; }
    void SetQz_SummaryFooter(bool Value);
    bool Qz_SummaryFooterEnabled = true;
    bool Qz_KeyDownSearchEnabled = true;
    TQz_SummaryFooterCollection& Qz_SummaryFooterMT() { return FQzSumColl; }
    // The pop-up menu the grid shows on a right click (the shared one of the options form), or null.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }

    // ---- the general component
    TQzGenelCmp* QzGenel1() const { return FQzGenel; }
    void SetQzGenel1(TQzGenelCmp* Value) override;

    // ---- foundation interface
    bool GetUserColVisible(const QString& aFieldName) const override { return true; }
    void RaporGridSakla() override {}
    QString GetSelectedFilterCode(const QString& FilterGroup) const override;
    // Builds the filter fragment from the selected rows (the dataset's BeforeClose runs it).
    void SetSelectedFilterCode();
    const QString& LastFilterCode() const { return FLastFilterCode; }
    // The interface's column list and flags as the grid now has them.
    void UpdateInterfaceColumns();
    // The foundation's column edits, written through to the columns.
    void SetColumnVisible(int Index, bool Visible) override;
    // A deleted column is hidden and left out of the interface's list while its field stays.
    void DeleteColumn(int Index) override;
    void SetColumnPickList(int Index, const QStringList& PickList) override;
    // The column of a user-defined extra field: shown with its caption, width, drop-down rows and pick
    // list once the dataset opens with the field (at once when it has it already).
    void AddOzelAlanColumn(const TOzelAlanKolon& Column) override;
    TDataSet* GridDataSet() const override { return DataSet(); }
    int GridRowHeight() const override { return DefaultRowHeight(); }
    QRect GridCurrentCellRect() const override;

    // ---- pop-up placement
    QWidget* GridWidget() override;
    QRect CurrentCellRect() const override;
    int RowHeight(int Row) const override;

    // ---- selection
    // The selected rows (0-based, in order) when several rows may be selected, else none.
    std::vector<int> SelectedRows() const;

    // ---- dialogs of other parts (no-ops until those dialogs are registered)
    void Customize();
    void SeciliCikti();
    void ExecuteFindDialog();
    void ExecuteTabOrderDialog();
    bool GetIsCustomTabOrder() const { return FIsCustomTabOrder && Qz_CustomTabOrder; }
    const TStringList& CustomTabOrderList() const { return FQz_CustTabOrderList; }
    // Stores the Enter-key order ("1"/"0" and the field names) in the tab-order file and reads it back.
    void SetCustomTabOrder(bool On, const QStringList& FieldNames);
    // Moves on by Enter: the next column of the custom order, else the next cell.
    void MoveToNextColumnByOrder();
    // The auto-size of Ctrl + numeric-pad plus.
    void AutoSizeColumns();
    int ColumnTextWidth(const TQzColumn& Column, const QString& Text, bool Title) const;

    // ---- layout files
    void Save(const QString& FileName);
    void Load(const QString& FileName);
    void LoadMD5();
    void RaporGridSakla2();
    QString GetIniFileNameUser() const;
    QString GetIniFileNameOrj() const;
    QString GetTabOrderFileName() const;
    QString GetIniFileNameMD5() const;
    QString GetColumnsMD5() const;
    void ReadTabOrderFile();
    TStringList& UserColVisible() { return FUserColVisible; }
    // The class name of the grid's owner, as the layout files are named.
    QString OwnerClassName() const;

    // ---- exports
    void ExcelAktar(const QString& DosyaAdi, double MMSize, int DosyaDurum, const QString& ExcelSifreStr);
    void ExportToXML(const QString& DosyaAdi);
    void HTMLAktar(const QString& DosyaAdi);
    QString MailHTMLAktar();
    bool ShellExec(const QString& FileName, const QString& Params);

    // ---- footer
    // The window class the footer's settings files are named after; empty: the grid's own window.
    // (A copy of the grid in another window names them after the original's window.)
    QString FooterFormClassName;
    TQzSummaryFooter* SummaryFooter() const { return FSummaryFooter; }
    double GetSummaryFooterValue(const QString& AFieldName) const;
    TQzFooterCalcEdit* GetSummaryFooterCalcEdit(const QString& AFieldName) const;
    TQzFooterCalcEdit* GetCalcEdit(const QString& AFieldName) const;

    // ---- in-cell editors
    // Whether the column's cells take nothing from the user, by any editor, paste or key: a read-only
    // grid, column or field, a grid without dgEditing, a calculated or lookup field, or a dataset that
    // cannot be modified.
    bool ColumnReadOnly(const TQzColumn& Column) const;
    TQzCellEditors& CellEditors() { return *FCellEditors; }
    TQzDGCheckBox* DGCheckBox() const;
    // Asked before the grid's own text editor opens on a cell: hooks a float field for arithmetic,
    // then asks the window (OnCanEditCell).
    bool CanEditCell(TField* Field);
    // A click elsewhere while the current cell's date or time editor holds a text it refused: the click
    // moves nothing and the editor keeps the focus with its text on show. True when so.
    bool KeepRefusedEditor();
    // Writes the text of the grid's own open editor into its field; raises when the field refuses it.
    void CommitOpenEditor();
    void ShowStoredText();
    // The grid's command keys, from the grid or from any of its cell editors: Ctrl+F (the find dialog),
    // Insert (a new row) and Ctrl+Delete (the row deleted). CommandKey runs one: true when taken.
    bool IsCommandKey(const QKeyEvent* e) const;
    bool CommandKey(const QKeyEvent* e);
    // A key typed into a cell the grid will not edit (read-only, calculated, lookup): nothing but a beep.
    // The view's search by first letters would move to another record, posting the row left.
    void keyboardSearch(const QString& Search) override;

    // ---- cell drawing
    // The look of a cell as the grid's hook and the window's handler make it.
    void GetCellParams(int Row, TQzColumn& Column, QFont& Font, TColor& FontColor, TColor& Background,
                       bool Highlight);
    QTimer* GetTimerDrawCell();
    bool DrawCellIsBlink() const { return FTimerDrawBlink; }
    // The cell-params handler the window gave the grid (the grid's own hook runs before it).
    TGetCellParamsEvent WindowCellParams() const { return FLoaded ? FOldGetCellParams : OnGetCellParams; }

    // ---- sorting
    QString SortedField() const { return FSortedField; }
    TSortMarker SortMarker() const { return FSortMarker; }
    void SetSortMarker(const QString& FieldName, TSortMarker Marker);
    void TitleClick(int Logical);

    // A double click on the current cell: memo and HTML fields open their viewer, others edit.
    // Returns whether the click was taken.
    bool DblClick();

    // ---- column-visibility corner button
    bool ColVisibleBtnState = false;
    bool CornerButtonShown() const;

    // ---- for the layout and footer code
    void BeginColumnsUpdate();
    void EndColumnsUpdate();
    // Places the footer boxes again after a scroll, resize or move of columns.
    void ColumnsLaidOut();
    // The left edge of a column in the frame of the grid widget, and whether it shows at all (frozen
    // columns stay; others are hidden once they scroll under the frozen ones or out to the left).
    bool ColumnPlace(const TQzColumn& Column, int& Left) const;
    int FrozenWidth() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool event(QEvent* e) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    friend class TQzColumn;
    friend class TQzColumns;

    void CreateModel();
    void ModelAboutToReset();
    void ModelWasReset();
    void RestoreFocus();
    void FollowCursor(int Row);
    void HookDataSet();
    void UnhookDataSet();
    void DataSetBeforeClose(TDataSet* DataSet);
    void DataSourceDataChange(TObject* Sender, TField* Field);
    void CellParamsHook(TObject* Sender, TField* Field, QFont& AFont, TColor& AFontColor, TColor& Background,
                        bool Highlight);
    void LinkActive(bool Value);
    void ApplyOptions();
    void ApplyInterfaceFlags();
    void ApplyEditTriggers();
    void PlaceChildren();
    void SnapHorizontalScroll(int Value);
    std::vector<int> ScrollStops() const;
    void FetchToEnd();
    void VerticalSliderMoved(int Value);
    void VerticalSliderReleased();
    bool CopyCellText();
    bool ColumnWidthKeys(QKeyEvent* e);
    // Alt+Down and F4 (a pick list opens) and Alt+Up: true when taken.
    bool PickListKey(QKeyEvent* e);
    bool EnterByCustomOrder();
    // The grid's own text editor while it is open over a cell, else null.
    QWidget* OpenTextEditor() const;
    // The open text editor's field of the cursor's row got a value from code: the typed text gives way.
    void DropOpenEdit(TField* Field);
    // Esc on the grid while the row is being edited: true when taken.
    bool EscapeRow();
    // Insert and Ctrl+Delete on the grid: true when taken.
    bool InsertRow();
    bool DeleteRow();
    bool RowEditing() const;
    void ShowMemo(TField* Field);
    void ShowMemoPanel(TField* Field);
    void PlaceCellEditors();
    void TranslateFooterHints();
    class TGridLink;

    std::unique_ptr<TGridLink> FLink;
    std::unique_ptr<TQzCellEditors> FCellEditors;
    TDataSource* FDataSource = nullptr;
    std::unique_ptr<TDataSetTableModel> FSourceModel;
    TQzGridModel* FModel = nullptr;
    TQzGridDelegate* FDelegate = nullptr;
    TQzFrozenColumns* FFrozen = nullptr;
    TQzCornerButton* FCorner = nullptr;
    TQzColumns FColumns;
    bool FLoaded = false;
    bool FFollowing = false;
    bool FDestroying = false;
    bool FSnapping = false;
    bool FDraggedToEnd = false;
    int FLastScroll = 0;
    QString FResetColumn;          // the current column's field as the model resets
    QPointer<QWidget> FResetFocus; // the grid or its editor that had the focus then
    bool FHoldEditors = false;     // the view's current cell is being set: the editors are laid out after
    bool FModelChanging = false;   // rows come or go, or the model resets: the view's moves move no record
    int FColumnsUpdate = 0;

    TDBGridOptions FOptions = TDBGridOptions(dgEditing) | dgTitles | dgIndicator | dgColumnResize |
                              dgColLines | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;
    bool FReadOnly = false;
    int FFixedCols = 0;
    bool FHideScroll = false;
    TColor FQz_AlternateColor = 0xFFE9D2;
    QString FQZ_IniEkParam;
    bool FDefaultPopupMenu = true;
    QPointer<QMenu> FPopupMenu;
    TDetailGrids FDetailGrids;
    TQzDBGridSorter FSorter;
    TQz_SummaryFooterCollection FQzSumColl;
    TQzSummaryFooter* FSummaryFooter = nullptr;
    bool FSummaryFooterVisible = false;
    TQzGenelCmp* FQzGenel = nullptr;

    TStringList FUserColVisible;
    TStringList FQz_CustTabOrderList;
    bool FIsCustomTabOrder = false;

    TDataSet* FHookedDataSet = nullptr;
    TDataSource* FHookedSource = nullptr;
    TDataSetNotifyEvent FDatasetBeforeClose;
    TDataSetNotifyEvent FBeforeCloseHook;
    TDataChangeEvent FOldDataChange;
    TDataChangeEvent FDataChangeHook;
    TGetCellParamsEvent FOldGetCellParams;
    QString FLastFilterCode;
    int FDrawRow = -1;
    std::vector<TQzColumn*> FInterfaceColumns; // parallel to Columns
    QStringList FDeletedColumns;

    QTimer* FTimerDrawCell = nullptr;
    bool FTimerDrawBlink = false;
    QString FSortedField;
    TSortMarker FSortMarker = TSortMarker::smNone;
};
