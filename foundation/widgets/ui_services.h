#pragma once

#include "platform/event.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <set>
#include <vector>

class QWidget;
class TDataSet;
class TQzGenelCmp;

// What the foundation library uses of the grid, report and UI-shell components. Those components
// register their implementations at start-up; until then the simple ones here stand in.

// The skin manager's settings dialog.
class ISkinManager {
public:
    virtual ~ISkinManager() = default;
    // Shows the skin settings window modally, translated through Genel when it is set.
    virtual void Customize() = 0;
    // Whether a skin is on, and its animation of hiding forms (panel windows switch it off meanwhile).
    virtual bool SkinActive() const { return false; }
    virtual bool FormHideAnimation() const { return false; }
    virtual void SetFormHideAnimation(bool Value) {}
    TQzGenelCmp* Genel = nullptr;
};

// A balloon hint shown next to a control.
class IBalloonHint {
public:
    virtual ~IBalloonHint() = default;
    virtual void ActivateHint(QWidget* Control, const QString& Text, const QString& Header,
                              int VisibleMs) = 0;
};

// A tab strip that keeps one tab per form (smart tabs, browser-style tabs, the tab menu).
class IFormTabs {
public:
    virtual ~IFormTabs() = default;
    // Adds a tab for the form unless the strip already has one (the tab menu only while it is active).
    virtual void AddForm(QWidget* Form) = 0;
};

// The library's data grid, as the foundation's form, grid and filter helpers use it.
enum class TQzOption { Export_Graphics };

struct TQzGridColumn {
    QString FieldName;
    bool Visible = true;
    QString Title;
    int Width = 64;
    int DropDownRows = 7;
    QStringList PickList;
};

class IQzDataGrid {
public:
    virtual ~IQzDataGrid() = default;
    bool KeyVK_END = false;
    bool ThemeSwitch = true;            // the platform theme
    bool BooleanEditor = true;          // check boxes for Boolean fields
    bool TitleButtonColumnMove = false; // columns moved by their title buttons
    std::set<TQzOption> Qz_Options;
    std::vector<TQzGridColumn> Columns;
    QString F_FilterGroup;
    QString F_FieldOrigin;
    // Refreshes the grid's settings and translates its footer texts.
    virtual void SetQzGenel1(TQzGenelCmp* Value) = 0;
    virtual bool GetUserColVisible(const QString& FieldName) const { return true; }
    virtual void RaporGridSakla() {}
    // The grid's last filter code when it has a dataset, AGroup is its filter group and its field
    // origin is not blank; else "".
    virtual QString GetSelectedFilterCode(const QString& AGroup) const = 0;

    // Column changes the foundation's helpers make: Columns is what the grid shows, and these write a change
    // through to the grid itself (a grid overrides them and refreshes Columns). Index is a place in Columns.
    virtual void SetColumnVisible(int Index, bool Visible);
    virtual void DeleteColumn(int Index);
    virtual void SetColumnPickList(int Index, const QStringList& PickList);
    // The grid as a control, its dataset, row height and current cell (in the grid's coordinates);
    // null, 18 and an empty rectangle where a grid has none.
    virtual QWidget* GridControl();
    virtual TDataSet* GridDataSet() const { return nullptr; }
    virtual int GridRowHeight() const { return 18; }
    virtual QRect GridCurrentCellRect() const { return {}; }
};

// The borderless pop-up that shows a panel and gives it back to its old parent when it closes.
class IPanelPopupForm {
public:
    virtual ~IPanelPopupForm() = default;
    QWidget* ExTsPanel = nullptr;
    QWidget* ExTsPanelOldParent = nullptr;
    // Shows the panel at the given screen position, activated or not; closes when it loses activation.
    virtual void Popup(const QPoint& At) = 0;
    virtual void Popup(const QPoint& At, bool Activate) {
        (void)Activate;
        Popup(At);
    }
    // The header: its title, and whether it shows.
    virtual void SetTitle(const QString& Title, bool ShowTitle) {}
    virtual QWidget* Window() = 0;
};

// The full-screen copy of a grid (modal).
class IGridFullScreen {
public:
    virtual ~IGridFullScreen() = default;
    virtual void SetGrid(IQzDataGrid* Grid, TQzGenelCmp* Genel) = 0;
    virtual int Execute() = 0;
};

// A control shown in a pop-up at a grid's current cell.
class IQzPopup {
public:
    virtual ~IQzPopup() = default;
    TEvent<void(TObject* Sender, int& Action)> OnPopupClose;
    // Below the cell (a row lower with ABelow) when it fits on the screen, else above it.
    virtual void ShowPopup(QWidget* Control, IQzDataGrid* Grid, bool ABelow) = 0;
    virtual void FormPopupClose() = 0;
};

// The run-time form designer and its saved layouts ("_org.rfd", "_cust.rfd" under "FormDesign").
class IFormLayouts {
public:
    virtual ~IFormLayouts() = default;
    // Whether the designer exists and is switched on.
    virtual bool DesignerActive() const = 0;
    virtual void SaveOriginal(QWidget* Form) = 0;
    // Applies the user's layout when it exists.
    virtual void Apply(QWidget* Form) = 0;
};

// The dual-list selection dialog.
class IDualListDialog {
public:
    virtual ~IDualListDialog() = default;
    QString Title;
    QString Label1Caption = QStringLiteral("Tamam");
    QString Label2Caption = QStringLiteral("Iptal");
    QString Caption_BtnOK, Caption_BtnCnc;
    QStringList List1; // available entries
    QStringList List2; // chosen entries
    TQzGenelCmp* Genel = nullptr;
    // True when closed with OK, after copying the window's lists back; otherwise the lists stay.
    virtual bool Execute() = 0;
};

// The registered services; each getter returns the stand-in when nothing was registered (or null where
// there is none, and the caller then does nothing).
class TUiServices {
public:
    static void SetSkinManager(ISkinManager* Value);
    static ISkinManager* SkinManager();
    static void SetSmartTabs(IFormTabs* Value);
    static IFormTabs& SmartTabs();
    static void SetChromeTabs(IFormTabs* Value);
    static IFormTabs& ChromeTabs();
    static void SetTabMenu(IFormTabs* Value);
    static IFormTabs& TabMenu();
    static void SetFormLayouts(IFormLayouts* Value);
    static IFormLayouts& FormLayouts();
    static void SetDualListFactory(std::unique_ptr<IDualListDialog> (*Factory)());
    static std::unique_ptr<IDualListDialog> NewDualListDialog();
    static void SetPanelPopupFactory(std::unique_ptr<IPanelPopupForm> (*Factory)());
    static std::unique_ptr<IPanelPopupForm> NewPanelPopupForm();
    static void SetGridFullScreenFactory(std::unique_ptr<IGridFullScreen> (*Factory)());
    static std::unique_ptr<IGridFullScreen> NewGridFullScreen();
    static void SetQzPopupFactory(std::unique_ptr<IQzPopup> (*Factory)());
    static std::unique_ptr<IQzPopup> NewQzPopup();
    // Shows the hint as a tool tip next to the control.
    static IBalloonHint& DefaultBalloonHint();
};
