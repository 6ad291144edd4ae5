#pragma once

#include "foundation/widgets/ui_services.h"
#include "platform/component.h"
#include "ui/popup/popup_form.h"
#include "ui/shell/align.h"
#include "foundation/widgets/lent_widget.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
class IGridCellPlace;

// The close actions of the original platform, as OnPopupClose receives them.
enum TCloseAction { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

// Lends a control to a borderless stay-on-top window beside a control, at a screen point or at a
// grid's current cell, and gives it back (parent, place, geometry, visibility) when the window
// closes: on Escape, when the user works elsewhere, or when asked.
class TQzPopup : public QObject, public TComponent, public IQzPopup {
public:
    explicit TQzPopup(QObject* AParent = nullptr, TComponent* AOwner = nullptr);
    ~TQzPopup() override;

    bool EscPopupClose = true;
    // While set, losing activation does not close the window.
    bool NotClosePopup = false;
    // Cleared: the window shows without taking the activation or the focus (results under a box the
    // user goes on typing in), so that the window system's focus events never leave that box.
    bool ActivatePopup = true;
    TNotifyEvent OnPopupShow;
    TNotifyEvent OnPopupActive;
    TNotifyEvent OnPopupCreate;
    // OnPopupClose (Sender, Action) comes from IQzPopup.

    TAlign PopupAlign = TAlign::alBottom;           // side asked for by the last positioned show
    TAlign ControlPositionAlign = TAlign::alBottom; // side the last placement used
    bool Kapatiliyor = false;                       // closing is under way

    void ShowPopup(QWidget* APopupControl, QPoint APoint);
    void ShowPopup(QWidget* APopupControl, QWidget* APositionControl, TAlign AAlign);
    // At the grid's current cell; a grid that cannot tell its cell shows nothing.
    void ShowPopup(QWidget* APopupControl, IQzDataGrid* ADbGrid, bool AHucreKonum) override;
    void ShowPopup(QWidget* APopupControl, IGridCellPlace& AGrid, bool AHucreKonum);
    // Closes the showing window (its close handling fires OnPopupClose and gives the control back).
    void FormPopupClose() override;
    // Clicks on these controls do not close the window; an empty list keeps the current one.
    void NotCloseControls(const QList<QWidget*>& AControls);
    const QList<QPointer<QWidget>>& KeepOpenControls() const { return FNotCloseControls; }

    // Lets the lent control go with the window instead of giving it back (its owner is going away).
    void ForgetPopupControl() { FLent.Forget(); }
    TPopupForm* PopupForm() const { return FPopupWindow; }
    QWidget* PopupControl() const { return FLent.Widget(); }
    QWidget* PositionControl() const { return FPositionControl; }

    // Beside the position control, flipped to the other side where the screen ends.
    void ControlPositionAyarla(QWidget* APopupControl, QWidget* APositionControl, QPoint& Point,
                               TAlign AAlign);
    // Keeps the pop-up on the screen.
    void PositionTasmaAyarla(QWidget* APopupControl, QPoint& Point);

    // The placement rules on plain numbers (primary screen size, monitor rectangles).
    static QPoint ControlPosition(QPoint Origin, QSize PositionSize, QSize PopupSize, QSize Screen,
                                  TAlign& Align);
    static QPoint KeepOnScreen(QPoint Point, QSize PopupSize, QSize Screen, const QList<QRect>& Monitors);
    static QPoint CellPosition(QPoint GridOrigin, QSize GridSize, QRect Cell, int RowHeight, QSize PopupSize,
                               QSize Screen);

    // The window's close handling: fires OnPopupClose, then gives the control back and frees the window.
    void WindowClosing(TPopupForm* Window);
    // Whether losing activation should close the window now.
    bool ShouldClose(const TPopupForm* Window) const;

private:
    void Release();

    QPointer<TPopupForm> FPopupWindow;
    TLentWidget FLent;
    QPointer<QWidget> FPositionControl;
    QList<QPointer<QWidget>> FNotCloseControls;
};
