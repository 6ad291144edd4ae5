#pragma once

#include "foundation/widgets/ui_services.h"
#include "platform/component.h"
#include "platform/event.h"
#include "ui/tabs/smart_tab_geometry.h"
#include "ui/tabs/smart_tab_list.h"
#include "ui/tabs/smart_tabs_look.h"

#include <QImage>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
class QMenuBar;
class QPainter;
class QTimer;
class TMyComboEdit;
class TSmartTabsSearch;

// The owner-drawn tab strip at the top of the main window: one tab per open form, pinned tabs at the
// left, a close glyph per tab, drag to reorder, scroll arrows when the tabs do not fit, a balloon hint
// with the full title and, at its right end, the main-menu search box. Forms handed to AddForm keep
// their tab up to date through a hook; a tab goes when its form is destroyed.
class TQzSmartTabs : public QWidget, public TComponent, public IFormTabs {
public:
    explicit TQzSmartTabs(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzSmartTabs() override;

    QString About() const { return QStringLiteral("TQzSmartTabs 1.0 - Korventa"); }
    static int MaxWidth() { return TSmartTabGeometry::MaxWidth; }

    // ---- tabs
    void AddForm(QWidget* AForm) override;
    int AddObject(const QString& ATab, QObject* AObject);
    int AddTab(const QString& ATab) { return AddObject(ATab, nullptr); }
    void InsertObj(int AIndex, const QString& ATab, QObject* AObject);
    void InsertTab(int AIndex, const QString& ATab) { InsertObj(AIndex, ATab, nullptr); }
    void DeleteTab(int AIndex);
    bool DeleteTab(QObject* AObject);
    int FindTabIndex(const QObject* AObject) const { return FTabs.FindTabIndex(AObject); }
    bool ActiveTabObj(QObject* AObject);
    // Replaces the tab's title; a pinned tab stays pinned.
    bool ReplaceTitle(const QString& ATitle, QObject* AObject);
    QString GetTabName(int AIndex) const { return FTabs.GetTabName(AIndex); }
    void SetTabName(int AIndex, const QString& AName);
    bool TabPinned(int AIndex) const { return FTabs.TabPinned(AIndex); }
    void PinTab(int AIndex);
    void UnPinTab(int AIndex);
    int ActiveTab() const { return FTabs.ActiveTab; }
    void SetActiveTab(int Value);
    int TabCount() const { return FTabs.Count(); }
    QStringList Tabs() const;
    void SetTabs(const QStringList& Value);
    int GetTabAtXY(int X, int Y) const { return FGeometry.GetTabAtXY(X, Y); }

    const TSmartTabList& TabList() const { return FTabs; }
    const TSmartTabGeometry& Geometry() const { return FGeometry; }
    const TSmartTabsState& State() const { return FState; }
    const TSmartTabsLook& Look() const { return FLook; }

    // ---- options (each repaints)
    bool AllowTabDrag = true;
    bool ShowHint = true;
    // The pointer must move this far from the press before a tab is dragged.
    static constexpr int DragThreshold = 10;
    int TabOffset() const { return FGeometry.TabOffset; }
    void SetTabOffset(int Value);
    QString PinnedStr() const { return FTabs.PinnedStr; }
    void SetPinnedStr(const QString& Value);
    // Changes the look (colours, levels and switches) and repaints.
    void SetLook(const std::function<void(TSmartTabsLook&)>& Change);
    QList<QPixmap>* Images() const { return FImages; }
    void SetImages(QList<QPixmap>* Value);

    // ---- events
    TNotifyEvent OnAddClick;
    TNotifyEvent OnClick;
    TNotifyEvent OnTabChange;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TEvent<void(TObject* Sender, int Index, bool& CanClose)> OnCloseTab;
    TEvent<void(TObject* Sender, QPainter& Canvas, int Index, int State, const QString& Caption,
                const QRect& Rect)>
        OnCustomDraw;
    TEvent<void(TObject* Sender, int Index, int& ImageIndex)> OnGetImageIndex;

    // ---- main-menu search
    QMenuBar* Qz_MainMenu() const;
    void SetQz_MainMenu(QMenuBar* Value);
    TMyComboEdit* Qz_AramaBtnEdit() const;
    bool Qz_AramaVisible() const;
    void SetQz_AramaVisible(bool Value);
    // Loads the abbreviation file and resets the box text.
    void RefreshData();
    // True opens the search, false closes it.
    void AramaDurumAyarla(bool AEnable);
    TSmartTabsSearch& Search() const { return *FSearch; }

    // ---- interaction
    // Scrolls the strip one step left (-1) or right (+1); while dragging the dragged tab follows.
    void ScrollStep(int Direction);
    // The default tab menu for the tab under the pointer (PopUpTab); the caller shows it.
    std::unique_ptr<QMenu> BuildTabMenu();
    void ShowTabMenu();
    // Brings the active tab's form forward (queued).
    void ActivateTabForm();
    // Asks the tab's form to close (queued); the tab stays until the form is destroyed.
    void DefaultCloseTab(int AIndex, bool& CanClose);
    // One tick of the hint timer; the clock is replaceable for tests.
    void HintTimerTick();
    std::function<uint64_t()> TickCount;
    QTimer* ScrollTimer() const { return FScrollTimer; }
    // The balloon's text while it shows, else "".
    QString HintText() const { return FHintText; }

    // The tab area: the control without the search box.
    int TabAreaWidth() const;
    // The picture as it is painted on the screen.
    QImage RenderPicture();
    void CalcTabLayout();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    friend class TSmartTabsSearch;
    void Repaint();
    void TabChanged();
    void ScrollActiveIntoView(bool FromStart);
    void TabClick(int Index);
    void MoveDraggedTab(int To);
    void MouseDown(Qt::MouseButton Button, QPoint P);
    void MouseMove(Qt::MouseButtons Buttons, QPoint P);
    void MouseUp(Qt::MouseButton Button, QPoint P);
    void UpdateHover(QPoint P);
    void UpdateScrollArrows(QPoint P);
    void ShowHintBalloon(int Index);
    void HideHintBalloon();
    void SearchBoxChanged();
    QImage Background() const;

    TSmartTabList FTabs;
    TSmartTabGeometry FGeometry{FTabs};
    TSmartTabsLook FLook;
    TSmartTabsState FState;
    QList<QPixmap>* FImages = nullptr;
    QTimer* FScrollTimer = nullptr;
    QTimer* FHintTimer = nullptr;
    bool InCreate = true;
    QPoint CMP;
    // hint state
    int LastHintIndex = -1;
    int OldHintIndex = -1;
    int ShowHintIndex = -1;
    QPoint OldPoint;
    uint64_t OldHintTime = 0;
    QString FHintText;
    std::unique_ptr<QMenu> FDefPopup;
    std::unique_ptr<TSmartTabsSearch> FSearch;
};
