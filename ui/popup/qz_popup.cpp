/*
 * Lends a control to a TPopupForm and later gives it back. Each ShowPopup overload works out a
 * screen point and ends in ShowPopup(control, point). A point is placed beside a control (flipped
 * and clamped to the screen) or at a grid's current cell. ShowPopup(control, point) closes any
 * earlier window, lends the control to a new window and shows it. Closing runs from the window's
 * closeEvent to WindowClosing to Release. Release gives the control back and schedules the
 * window's deletion. ShouldClose decides on each loss of activation whether the window goes.
 */
#include "ui/popup/qz_popup.h"

#include "ui/popup/grid_cell_place.h"
#include "ui/popup/popup_form.h"
#include "ui/shell/flag_guard.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, placement falls back to a 1024x768 screen.
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

QList<QRect> Monitors() {
    QList<QRect> rects;
    for (const QScreen* s : QGuiApplication::screens())
        rects << s->geometry();
    return rects;
}

// The returned pointer points into the list passed in, so it is valid only while that list lives.
const QRect* MonitorAt(const QList<QRect>& monitors, QPoint p) {
    for (const QRect& r : monitors)
        if (r.contains(p))
            return &r;
    return nullptr;
}
} // namespace

TQzPopup::TQzPopup(QObject* AParent, TComponent* AOwner) : QObject(AParent), TComponent(AOwner) {}

TQzPopup::~TQzPopup() {
    FLent.GiveBack();
    delete FPopupWindow.data();
}

QPoint TQzPopup::ControlPosition(QPoint Origin, QSize PositionSize, QSize PopupSize, QSize Screen,
                                 TAlign& Align) {
    // The bottom check runs before the top one, so a bottom that does not fit turns to top and can
    // turn back when top does not fit either. Example: on a 768-high screen, with origin y 600, a
    // 20-high control and a 200-high pop-up, 820 ≥ 768 turns to top. Since 400 > 0, top stays, and
    // the result's y is 400.
    if (Align == TAlign::alBottom &&
        Origin.y() + PopupSize.height() + PositionSize.height() >= Screen.height())
        Align = TAlign::alTop;
    if (Align == TAlign::alTop && Origin.y() - PopupSize.height() <= 0)
        Align = TAlign::alBottom;
    if (Align == TAlign::alRight && Origin.x() + PopupSize.width() + PositionSize.width() >= Screen.width())
        Align = TAlign::alLeft;
    if (Align == TAlign::alLeft && Origin.x() - PopupSize.width() <= 0)
        Align = TAlign::alRight;
    // The result is the pop-up's top-left corner, and Align is left as the side actually used.
    switch (Align) {
    case TAlign::alTop:
        return Origin - QPoint(0, PopupSize.height());
    case TAlign::alBottom:
        return Origin + QPoint(0, PositionSize.height());
    case TAlign::alLeft:
        return Origin - QPoint(PopupSize.width(), 0);
    case TAlign::alRight:
        return Origin + QPoint(PositionSize.width(), 0);
    default:
        return Origin;
    }
}

QPoint TQzPopup::KeepOnScreen(QPoint Point, QSize PopupSize, QSize Screen, const QList<QRect>& Monitors) {
    int x = Point.x();
    int y = Point.y();
    // A negative x stays only when a monitor covers it, as with a monitor placed left of the
    // primary.
    if (x < 0 && !MonitorAt(Monitors, QPoint(x, 0)))
        x = 0;
    // The right edge is the primary width shifted by the left edge of the monitor at x. With a
    // 1920-wide primary and a second monitor starting at 1920, right is 3840.
    int right = Screen.width();
    if (const QRect* m = MonitorAt(Monitors, QPoint(x, 0)))
        right += m->left();
    if (x + PopupSize.width() > right)
        x = right - PopupSize.width();
    if (y < 0 && !MonitorAt(Monitors, QPoint(0, y)))
        y = 0;
    // The bottom is always clamped against the primary screen's height.
    if (y + PopupSize.height() > Screen.height())
        y = Screen.height() - PopupSize.height();
    return QPoint(x, y);
}

QPoint TQzPopup::CellPosition(QPoint GridOrigin, QSize GridSize, QRect Cell, int RowHeight, QSize PopupSize,
                              QSize Screen) {
    // The side is chosen first for the whole grid, starting from below.
    TAlign side = TAlign::alBottom;
    const QPoint p = ControlPosition(GridOrigin, GridSize, PopupSize, Screen, side);
    const int h = PopupSize.height();
    const int H = Screen.height();
    const int g = GridOrigin.y();
    int y;
    // Example: with grid top 100, cell top 40, a 200-high pop-up and 20-high rows on a 768 screen,
    // 360 < 768 gives y 120. The result's y is then 160, one row below the cell's top. When it
    // does not fit, the pop-up sits its own height above.
    if (side == TAlign::alBottom)
        y = g + Cell.top() + h + RowHeight < H ? g + RowHeight : g - h;
    else
        y = p.y() + Cell.top() + 2 * h + RowHeight < H ? p.y() + h + RowHeight : p.y();
    // Cell coordinates are the grid's client coordinates, offset from the grid's screen origin.
    return QPoint(p.x() + Cell.left(), y + Cell.top());
}

void TQzPopup::ControlPositionAyarla(QWidget* APopupControl, QWidget* APositionControl, QPoint& Point,
                                     TAlign AAlign) {
    TAlign side = AAlign;
    Point = ControlPosition(APositionControl->mapToGlobal(QPoint(0, 0)), APositionControl->size(),
                            APopupControl->size(), PrimaryScreenSize(), side);
    ControlPositionAlign = side;
}

void TQzPopup::PositionTasmaAyarla(QWidget* APopupControl, QPoint& Point) {
    Point = KeepOnScreen(Point, APopupControl->size(), PrimaryScreenSize(), Monitors());
}

void TQzPopup::ShowPopup(QWidget* APopupControl, QPoint APoint) {
    try {
        // Any window still showing is closed and released first, so the popup tracks one window at
        // a time.
        FormPopupClose();
        if (!APopupControl)
            return;
        const QSize size = APopupControl->size();
        auto* window = new TPopupForm(this);
        FPopupWindow = window;
        // The window takes the control's current size at the requested point before the control
        // moves into it.
        window->setGeometry(QRect(APoint, size));
        FLent.Lend(APopupControl, window, window->Client);
        if (OnPopupCreate)
            OnPopupCreate(window);
        // Kapatiliyor is cleared only after the window exists and OnPopupCreate has run.
        Kapatiliyor = false;
        APopupControl->show();
        if (ActivatePopup) {
            window->show();
            window->activateWindow();
            APopupControl->setFocus();
        } else {
            window->setAttribute(Qt::WA_ShowWithoutActivating);
            window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
            window->show();
        }
        const TFlagGuard keepOpen(NotClosePopup);
        if (OnPopupActive)
            OnPopupActive(window);
    } catch (...) {
        // A failing handler leaves a partly set-up pop-up, never an error.
    }
}

void TQzPopup::ShowPopup(QWidget* APopupControl, QWidget* APositionControl, TAlign AAlign) {
    if (!APopupControl || !APositionControl)
        return;
    FPositionControl = APositionControl;
    QPoint point;
    ControlPositionAyarla(APopupControl, APositionControl, point, AAlign);
    // PopupAlign keeps the side that was asked for, and ControlPositionAlign keeps the side that
    // was used.
    PopupAlign = AAlign;
    PositionTasmaAyarla(APopupControl, point);
    ShowPopup(APopupControl, point);
}

void TQzPopup::ShowPopup(QWidget* APopupControl, IQzDataGrid* ADbGrid, bool AHucreKonum) {
    if (auto* place = dynamic_cast<IGridCellPlace*>(ADbGrid))
        ShowPopup(APopupControl, *place, AHucreKonum);
}

void TQzPopup::ShowPopup(QWidget* APopupControl, IGridCellPlace& AGrid, bool AHucreKonum) {
    QWidget* grid = AGrid.GridWidget();
    if (!APopupControl || !grid)
        return;
    const QPoint origin = grid->mapToGlobal(QPoint(0, 0));
    TAlign side = TAlign::alBottom;
    // Only the chosen side is kept from this call; CellPosition repeats the same choice to get the
    // point.
    ControlPosition(origin, grid->size(), APopupControl->size(), PrimaryScreenSize(), side);
    ControlPositionAlign = side;
    const QPoint point =
        CellPosition(origin, grid->size(), AGrid.CurrentCellRect(), AHucreKonum ? AGrid.RowHeight(1) : 0,
                     APopupControl->size(), PrimaryScreenSize());
    ShowPopup(APopupControl, point);
}

void TQzPopup::FormPopupClose() {
    // A window whose close handling has already run is not closed again; Release alone clears what
    // remains.
    if (FPopupWindow && !FPopupWindow->CloseCall)
        FPopupWindow->close(); // its close handling releases it
    else
        Release();
}

void TQzPopup::WindowClosing(TPopupForm* Window) {
    int action = caFree;
    if (OnPopupClose)
        OnPopupClose(Window, action);
    Kapatiliyor = true;
    Release();
    // CancelState is cleared only after OnPopupClose, so that handler alone sees whether Escape
    // caused the close.
    Window->CancelState = false;
}

void TQzPopup::Release() {
    NotClosePopup = false;
    FLent.GiveBack();
    if (FPopupWindow) {
        // The window is hidden at once, even though its deletion waits for the event loop.
        FPopupWindow->hide();
        FPopupWindow->deleteLater(); // may be inside its own close
        FPopupWindow = nullptr;
    }
    // The keep-open list is cleared with every window. Each ShowPopup releases first, so
    // NotCloseControls must be called after the show, for example from OnPopupActive.
    FNotCloseControls.clear();
}

void TQzPopup::NotCloseControls(const QList<QWidget*>& AControls) {
    if (AControls.isEmpty())
        return;
    // A non-empty list replaces the previous one entirely.
    FNotCloseControls.clear();
    for (QWidget* w : AControls)
        FNotCloseControls << w;
}

bool TQzPopup::ShouldClose(const TPopupForm* Window) const {
    QWidget* active = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    // The tests run in turn. Focus in another window closes. Otherwise another active window
    // closes unless it is frameless, like another pop-up. Otherwise no active window, or this one
    // still active, counts as closing, which covers a switch to another application.
    bool close = focus && focus->window() != Window;
    if (!close)
        close = active && active != Window && !(active->windowFlags() & Qt::FramelessWindowHint);
    if (!close)
        close = !active || active == Window; // another application, or nobody else took over
    // NotClosePopup overrides every test above.
    if (NotClosePopup)
        return false;
    const QPoint cursor = QCursor::pos();
    // A keep-open control counts only when it sits in the active window and the cursor is over it.
    for (const QPointer<QWidget>& w : FNotCloseControls)
        if (w && w->window() == active && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(cursor))
            return false;
    return close;
}
