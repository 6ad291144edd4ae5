#pragma once

#include "platform/component.h"
#include "platform/ini_file.h"
#include "ui/grid/qz_grid_commands.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QListWidget;
class QMenu;
class QListWidgetItem;
class TQZRXDBGrid;
class TQzDBMemo;
class TQzFooterCalcEdit;
class TQzGenelCmp;
class TQzPopup;
class TQzRxDBGridPopup;
class TField;
class TQzColumnCheckList;

// Rights of the options menu.
struct TGridYetki {
    bool SeciliCikti = true; // the selected-output item may show
};

// The shared back room of every grid in the process, never shown itself: the grid context menu
// PopupGrid with its handlers and the panels the grid and the menu open (column visibility, footer
// statistic, memo). The first grid pop-up component creates it. When the menu opens, the grid that
// was clicked is the one every handler acts on.
//
// Items whose work lives in other units (formatted workbook export and import, graphic reports,
// selected output, customize, tab order, full screen) exist in the menu only once their command has a
// handler (TQzGridCommands::Set); the menu builds itself again when the commands change.
class TK_QzRxDBGridGenelF : public QWidget, public TComponent {
public:
    explicit TK_QzRxDBGridGenelF(TQzRxDBGridPopup* AOwner);
    ~TK_QzRxDBGridGenelF() override;

    // The one instance of the process, or null.
    static TK_QzRxDBGridGenelF* Shared();

    TQzGenelCmp* QzGenel() const;
    TQzRxDBGridPopup* QzRxDBGridPopup() const { return FOwner; }
    // The grid the menu opened on, or null.
    TQZRXDBGrid* GetQzRxDbGrid() const;
    void SetPopupComponent(TQZRXDBGrid* Grid);
    // An item of the menu by its name, or null when the menu has none (yet).
    QAction* Item(const QString& Name) const;

    // Prepares the menu for a grid: its items' visibility and captions (the menu's about-to-show).
    void PopupGridPopup(TQZRXDBGrid* Grid);
    // The column-visibility pop-up below the grid's title row.
    void ColVisibleFormAc(TQZRXDBGrid* QzRxDbGrid, int ColWidths, int RowHeights);
    void CheckListBoxColClickCheck();
    // Moves a column of the visibility list onto the item at a row (nothing when no item lies there).
    void MoveColumnItem(int From, int To);
    // The statistic chooser under a footer box.
    void ShowSummaryChooser(TQZRXDBGrid& Grid, TQzFooterCalcEdit& Box);
    void SummaryTypeListClick(int Index);
    // The memo of a memo field in a window of the given size (-1 keeps the current one); returns when
    // the window closes.
    void ShowMemo(TQZRXDBGrid& Grid, TField& Field, const QString& Caption, bool ReadOnly, int Width,
                  int Height);
    // Whether the grid's dataset can take an import from a spreadsheet.
    static bool CanImport(TQZRXDBGrid& Grid);

    // The handlers of the built-in items.
    void TabloYerleiminiKaydet1Click();
    void KayitliTabloYerlesiminiYukle1Click();
    void OrjinalTabloYerleiminiYukle1Click();
    void ExceleAktar1Click(QObject* Sender);
    void HTMLyeAktar1Click();
    void XMLAktar1Click();
    void CokluSecim1Click();
    void AltToplamClick();
    void AlanAl1Click();
    // Saves the grid's layout the way the menu's save item does.
    void SaveLayout(TQZRXDBGrid& Grid);

    QMenu* PopupGrid = nullptr;
    QWidget* PanelCol = nullptr;
    TQzColumnCheckList* CheckListBoxCol = nullptr;
    QWidget* PanelSummaryType = nullptr;
    QListWidget* SummaryTypeList = nullptr;
    QWidget* PanelBLOB = nullptr;
    TQzDBMemo* MemoBLOB = nullptr;
    TQzPopup* QzPopup1 = nullptr;
    QList<QIcon> ImageList16;
    std::unique_ptr<TIniFile> GlobalIni;
    TGridYetki GridYetki;
    bool CookluSecim = false;
    QPointer<TQZRXDBGrid> GccQzRxDbGrid;
    QPointer<TQzFooterCalcEdit> QzFooterCalcEdit;
    // Whether the developer's field-list item shows (set by the pop-up component).
    bool AlanAlVisible = false;

    // One entry of the menu's table.
    struct TItemDef;

private:
    void BuildMenu();
    void AddItems(QMenu* Menu, const char* Parent);
    void RunOnGrid(const std::function<void(TQZRXDBGrid&)>& Handler);
    void SetVisible(const char* Name, bool Visible);
    bool IsVisible(const char* Name) const;
    QString LayoutFileName(TQZRXDBGrid& Grid, const QString& Tail, bool WithHash) const;
    QString Translate(const QString& Text) const;
    void CreatePanels();
    void CreateImages();
    void PopupClosed(QObject* Closed);

    TQzRxDBGridPopup* FOwner;
    QPointer<TQZRXDBGrid> FPopupComponent;
    std::map<QString, QAction*> FItems;
    int FBuiltVersion = -1;
    bool FBuiltAlanAl = false;
};
