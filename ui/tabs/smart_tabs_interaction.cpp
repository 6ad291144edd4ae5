// How the smart tab bar answers the mouse, the wheel, its menu and its timers.
#include "platform/safe_call.h"
#include "ui/shell/mdi_forms.h"
#include "ui/shell/ui_text.h"
#include "ui/tabs/qz_smart_tabs.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

// Qt's base handler runs first, then only the button and the integer pointer position go on to
// MouseDown. The move and release handlers below hand off to MouseMove and MouseUp in the same
// way.
void TQzSmartTabs::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    SafeCall([&] { MouseDown(e->button(), e->position().toPoint()); });
}

void TQzSmartTabs::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
    SafeCall([&] { MouseMove(e->buttons(), e->position().toPoint()); });
}

void TQzSmartTabs::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    SafeCall([&] { MouseUp(e->button(), e->position().toPoint()); });
}

// The wheel scrolls the bar only while it is visible and in scroll mode. Otherwise the event goes
// to the base handler, which can pass it on to the parent.
void TQzSmartTabs::wheelEvent(QWheelEvent* e) {
    if (!isVisible() || !FGeometry.ScrollMode) {
        QWidget::wheelEvent(e);
        return;
    }
    // Only the sign of the vertical delta matters, so any notch size gives one step. For example,
    // a delta of -120 calls ScrollStep(-1), which moves the view toward offset 0.
    const int delta = e->angleDelta().y();
    SafeCall([&] {
        if (delta != 0)
            ScrollStep(delta < 0 ? -1 : 1);
    });
    // The event is accepted even when the delta is 0, so a horizontal-only wheel never reaches the
    // parent in scroll mode.
    e->accept();
}

void TQzSmartTabs::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    // The hint timer polls only while the pointer is over the bar. leaveEvent stops it.
    FHintTimer->start();
    SafeCall([this] { OnMouseEnter(this); });
}

void TQzSmartTabs::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    SafeCall([this] {
        FHintTimer->stop();
        HideHintBalloon();
        FState.HotIdx = -1;
        FState.HotButton = false;
        // TabX is kept while a close press is armed. This lets a pointer that left and came back
        // still close the tab when it is released on the same glyph.
        if (!FState.CloseDown)
            FState.TabX = -1;
        Repaint();
        OnMouseLeave(this);
    });
}

// The layout is recalculated first so that every hit test below uses the current geometry. Then
// the state left over from the previous press is cleared.
void TQzSmartTabs::MouseDown(Qt::MouseButton Button, QPoint P) {
    CalcTabLayout();
    FState.TabX = -1;
    FState.CloseDown = false;
    FState.Dragging = false;
    FState.DragPoint = QPoint(-1, -1);
    if (Button == Qt::RightButton) {
        // The built-in tab menu opens only when the widget has no custom context-menu policy.
        // PopUpTab is -1 when the click missed every tab.
        if (contextMenuPolicy() != Qt::CustomContextMenu) {
            FState.PopUpTab = GetTabAtXY(P.x(), P.y());
            ShowTabMenu();
        }
        return;
    }
    if (Button != Qt::LeftButton && Button != Qt::MiddleButton)
        return;
    const bool middle = Button == Qt::MiddleButton;
    const int tab = GetTabAtXY(P.x(), P.y());
    if (!FGeometry.ScrollMode) {
        // In normal mode, a middle press targets the whole tab under the pointer for closing, and
        // a left press targets only a close glyph. If ShowClose is off, the press falls through to
        // activation, and TabX keeps its value until MouseUp resets it.
        FState.TabX = middle ? tab : FGeometry.CloseButtonAt(P.x(), P.y());
        if (FState.TabX != -1 && FLook.ShowClose) {
            FState.CloseDown = true;
            Repaint();
        } else if (tab != -1) {
            TabClick(tab);
            FState.DragTab = tab;
            // Recording the press point arms a drag. MouseMove starts the drag once the pointer
            // has moved far enough.
            FState.DragPoint = P;
        }
    } else {
        if (tab != -1) {
            // The close target is recorded on every press inside a tab, whether or not it lands on
            // the glyph.
            FState.TabClose = tab;
            if (middle || FGeometry.CloseButtonAt(P.x(), P.y()) == tab)
                FState.TabX = tab;
            if (FState.TabX == -1) {
                TabClick(tab);
                // DragTab takes the active index after TabClick, not the clicked index, because
                // SetActiveTab may leave another tab active.
                FState.DragTab = FTabs.ActiveTab;
                FState.DragPoint = P;
            } else {
                FState.CloseDown = true;
                Repaint();
            }
        }
        // A press on either arrow starts the auto-scroll timer. Presses elsewhere stop it.
        UpdateScrollArrows(P);
    }
    if (FLook.ShowButton && !middle) {
        // ButtonDown records only the press. MouseUp fires OnAddClick only if the release is also
        // on the button.
        const bool down = FGeometry.AddButtonHit(P.x(), P.y());
        if (down != FState.ButtonDown) {
            FState.ButtonDown = down;
            Repaint();
        }
    }
}

void TQzSmartTabs::UpdateScrollArrows(QPoint P) {
    FState.ScrollLeft = FGeometry.LeftArrowRect().contains(P);
    if (FState.ScrollLeft || FGeometry.RightArrowRect().contains(P)) {
        // The timer is started only when it is idle, so repeated moves over an arrow do not keep
        // restarting its interval.
        if (!FScrollTimer->isActive())
            FScrollTimer->start();
    } else {
        FScrollTimer->stop();
    }
}

void TQzSmartTabs::TabClick(int Index) {
    // The tab's form is brought forward only when SetActiveTab actually made Index the active tab.
    SetActiveTab(Index);
    if (FTabs.ActiveTab == Index)
        ActivateTabForm();
    TabChanged();
    Repaint();
}

void TQzSmartTabs::UpdateHover(QPoint P) {
    int hot = GetTabAtXY(P.x(), P.y());
    // In scroll mode, points at or left of BmPWidth lie over the pinned area, where a hit on an
    // unpinned tab index is dropped from hover.
    if (FGeometry.ScrollMode && P.x() <= FGeometry.BmPWidth && hot >= FTabs.PinnedTabs)
        hot = -1;
    if (hot != FState.HotIdx) {
        FState.HotIdx = hot;
        Repaint();
    }
    const int close = FGeometry.CloseButtonAt(P.x(), P.y());
    // While a close press is armed, TabX stays on the pressed tab instead of following the glyph
    // under the pointer.
    if (!FState.CloseDown && close != FState.TabX) {
        FState.TabX = close;
        Repaint();
    }
    // HotClose is true only when the pointer is on TabX's own glyph. Sliding off a pressed glyph
    // therefore unhighlights it without disarming the close.
    const bool hotClose = close != -1 && close == FState.TabX;
    if (hotClose != FState.HotClose) {
        FState.HotClose = hotClose;
        Repaint();
    }
    if (FLook.ShowButton) {
        const bool hotButton = FGeometry.AddButtonHit(P.x(), P.y());
        if (hotButton != FState.HotButton) {
            FState.HotButton = hotButton;
            Repaint();
        }
    }
}

void TQzSmartTabs::MouseMove(Qt::MouseButtons Buttons, QPoint P) {
    CMP = P;
    const bool left = Buttons & Qt::LeftButton;
    if (!FState.Dragging) {
        UpdateHover(P);
        const QPoint d = P - FState.DragPoint;
        // The distance is Euclidean and truncated. For example, a move of (3, 4) from the press
        // point gives 5, which is compared against DragThreshold.
        const int distance = static_cast<int>(std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()));
        if (left && AllowTabDrag && FState.DragPoint != QPoint(-1, -1) && distance >= DragThreshold &&
            FTabs.InRange(FTabs.ActiveTab)) {
            FState.Dragging = true;
            // Clearing the press point makes the drag start only once per press.
            FState.DragPoint = QPoint(-1, -1);
            FState.DragTab = FTabs.ActiveTab;
            if (!FGeometry.ScrollMode) {
                // DragOff keeps the grab point inside the tab. With the tab's left edge at 100 and
                // the pointer at 130, DragOff is 30, so later DragX is P.x() - 30.
                FState.DragOff = P.x() - FGeometry.TabLeft(FTabs.ActiveTab);
                FState.DragX = FGeometry.TabLeft(FTabs.ActiveTab);
            } else {
                // Strip coordinates: the dragged tab follows the pointer on the strip.
                const int j = FTabs.ActiveTab - FTabs.PinnedTabs;
                FState.DragOff = FGeometry.StripX(P.x()) - FGeometry.StripTabLeft(j);
                FState.DragX = FGeometry.StripTabLeft(j);
            }
            HideHintBalloon();
        }
    }
    if (FState.Dragging) {
        const bool draggedPinned = FTabs.TabPinned(FState.DragTab);
        if (!FGeometry.ScrollMode) {
            // The target is probed at mid-height so vertical wobble does not matter. Tabs swap
            // only with tabs of the same pinned status.
            const int target = GetTabAtXY(P.x(), height() / 2);
            if (target != -1 && target != FState.DragTab && FTabs.TabPinned(target) == draggedPinned)
                MoveDraggedTab(target);
            // The dragged tab is held inside the tab area. For example, with TabOffset 4,
            // TabAreaWidth 300 and a tab 120 wide, DragX stays in 4..180. The max keeps the range
            // valid when the area is narrower than the tab.
            FState.DragX = std::clamp(
                P.x() - FState.DragOff, FGeometry.TabOffset,
                std::max(FGeometry.TabOffset, TabAreaWidth() - FGeometry.TabWidthOf(FState.DragTab)));
            Repaint();
        } else if (!draggedPinned && P.x() > FGeometry.BmPWidth) {
            const int target = GetTabAtXY(P.x(), height() / 2);
            if (target != -1 && target != FState.DragTab && !FTabs.TabPinned(target))
                MoveDraggedTab(target);
            FState.DragX = FGeometry.StripX(P.x()) - FState.DragOff;
            Repaint();
        }
    }
    // Holding the left button over an arrow keeps auto-scrolling, which also moves an unpinned tab
    // being dragged.
    if (FGeometry.ScrollMode && left && !(FState.Dragging && FTabs.TabPinned(FState.DragTab)))
        UpdateScrollArrows(P);
}

void TQzSmartTabs::MoveDraggedTab(int To) {
    // The active index and DragTab follow the moved tab, so the next swap starts from its new
    // slot. HotClose is cleared because the glyph under the pointer now belongs to another tab.
    FTabs.Move(FState.DragTab, To);
    FTabs.ActiveTab = To;
    FState.DragTab = To;
    FState.HotClose = false;
}

void TQzSmartTabs::MouseUp(Qt::MouseButton Button, QPoint P) {
    // Any release stops auto-scrolling and disarms a pending drag.
    FScrollTimer->stop();
    FState.DragPoint = QPoint(-1, -1);
    if (FState.Dragging) {
        FState.Dragging = false;
        FState.DragOff = 0;
        if (FGeometry.ScrollMode)
            SetActiveTab(FTabs.ActiveTab);
        else
            Repaint();
    }
    if (FLook.ShowButton && FState.ButtonDown && FGeometry.AddButtonHit(P.x(), P.y())) {
        OnAddClick(this);
        Repaint();
    }
    const bool onGlyph = FState.TabX != -1 && FGeometry.CloseButtonAt(P.x(), P.y()) == FState.TabX;
    // Closing needs an armed press plus a release either on the same tab's glyph or with the
    // middle button, which then closes the pressed tab wherever it is released. OnCloseTab can
    // veto by clearing canClose.
    if (FLook.ShowClose && FState.CloseDown && (onGlyph || Button == Qt::MiddleButton)) {
        bool canClose = true;
        OnCloseTab(this, FState.TabX, canClose);
        if (canClose)
            DefaultCloseTab(FState.TabX, canClose);
        Repaint();
    }
    // The press, hover and close state always resets here, whatever the outcome.
    FState.ButtonDown = false;
    FState.HotButton = false;
    FState.CloseDown = false;
    FState.HotClose = false;
    FState.TabX = -1;
}

void TQzSmartTabs::ScrollStep(int Direction) {
    int off = FGeometry.ScrollOff;
    // One step is a quarter of MinTabWidth. A left step stops at 0: from offset 10 with a step of
    // 25, max(-15, 0) gives 0. A right step is taken only while the offset is below ScrollMax.
    if (Direction < 0)
        off = std::max(off - TSmartTabGeometry::MinTabWidth / 4, 0);
    else if (off < FGeometry.ScrollMax)
        off += TSmartTabGeometry::MinTabWidth / 4;
    FGeometry.SetScrollOff(off);
    if (FState.Dragging) {
        // While dragging, a probe point just inside the edge being scrolled toward picks the tab
        // there, so the dragged tab travels along with the view.
        const QPoint probe = Direction < 0 ? QPoint(FGeometry.BmPWidth + 21, height() / 2)
                                           : QPoint(TabAreaWidth() - 45, height() / 2);
        const int target = GetTabAtXY(probe.x(), probe.y());
        if (target != -1 && target != FState.DragTab)
            MoveDraggedTab(target);
    }
    Repaint();
}

void TQzSmartTabs::DefaultCloseTab(int AIndex, bool& CanClose) {
    // Only entries whose object is a QWidget get a close posted. Other indexes are ignored.
    if (FTabs.InRange(AIndex))
        if (auto* form = qobject_cast<QWidget*>(FTabs.Objects(AIndex)))
            PostFormClose(form);
    CanClose = false; // the tab goes when the form is destroyed
}

void TQzSmartTabs::ActivateTabForm() {
    if (!FTabs.InRange(FTabs.ActiveTab))
        return;
    if (auto* form = qobject_cast<QWidget*>(FTabs.Objects(FTabs.ActiveTab)))
        PostFormForward(form);
}

std::unique_ptr<QMenu> TQzSmartTabs::BuildTabMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const int popUpTab = FState.PopUpTab;
    // The pin or unpin item appears only when the right-click landed on a tab. The tab and its
    // pinned status are captured by value, so the action keeps acting on that tab and that choice.
    if (FTabs.InRange(popUpTab)) {
        const bool pinned = FTabs.TabPinned(popUpTab);
        QAction* pin = menu->addAction(
            UiText(pinned ? QStringLiteral("Sabitlemeyi Kaldır") : QStringLiteral("Sabitle")));
        pin->setObjectName(QStringLiteral("PinTab"));
        connect(pin, &QAction::triggered, this, [this, popUpTab, pinned] {
            SafeCall([&] {
                if (pinned)
                    UnPinTab(popUpTab);
                else
                    PinTab(popUpTab);
            });
        });
        menu->addSeparator();
    }
    // The group, parented to the menu, holds one checkable item per tab with the active tab
    // checked. Each item captures its index at build time.
    auto* group = new QActionGroup(menu.get());
    for (int i = 0; i < FTabs.Count(); ++i) {
        QAction* item = menu->addAction(GetTabName(i));
        item->setData(i);
        item->setCheckable(true);
        item->setChecked(i == FTabs.ActiveTab);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] {
            SafeCall([&] {
                SetActiveTab(i);
                OnClick(this);
                ActivateTabForm();
                Repaint();
            });
        });
    }
    return menu;
}

void TQzSmartTabs::ShowTabMenu() {
    // Keeping the menu in FDefPopup keeps it alive while the non-blocking popup is open. Building
    // the next menu replaces and destroys the previous one.
    FDefPopup = BuildTabMenu();
    FDefPopup->popup(QCursor::pos());
}

// ---- hint

void TQzSmartTabs::HintTimerTick() {
    // A hint appears once the pointer has stayed on the same tab for more than 450 ms of ticks.
    // For example, the first tick on tab 3 stores OldHintTime, and a tick 500 ms later on tab 3
    // shows tab 3's balloon.
    if (!ShowHint || !QApplication::activeWindow())
        return;
    if (FState.Dragging) {
        HideHintBalloon();
        OldHintIndex = -1;
        return;
    }
    const QPoint p = mapFromGlobal(QCursor::pos());
    int i = rect().contains(p) ? GetTabAtXY(p.x(), p.y()) : -1;
    // Moving more than 2 px vertically always resets the wait. Moving more than 2 px horizontally
    // resets it only before the balloon is shown for that tab.
    if (std::abs(p.y() - OldPoint.y()) > 2)
        i = -1;
    else if (i == OldHintIndex && i != ShowHintIndex && std::abs(p.x() - OldPoint.x()) > 2)
        i = -1;
    const uint64_t now = TickCount();
    if (i != -1 && i == OldHintIndex && i != ShowHintIndex && now - OldHintTime > 450) {
        ShowHintBalloon(i);
        LastHintIndex = i;
        ShowHintIndex = i;
    }
    // Changing tabs, or leaving all tabs, hides the balloon and restarts the timing from this
    // tick.
    if (i != OldHintIndex) {
        HideHintBalloon();
        OldHintTime = now;
        ShowHintIndex = -1;
    }
    OldPoint = p;
    OldHintIndex = i;
}

void TQzSmartTabs::ShowHintBalloon(int Index) {
    FHintText = GetTabName(Index);
    // The balloon is placed below the cursor by the cursor pixmap's height, or by 20 px when the
    // cursor has no pixmap. It stays for 800 ms.
    const int cursorHeight = cursor().pixmap().isNull() ? 20 : cursor().pixmap().height();
    QToolTip::showText(QCursor::pos() + QPoint(0, cursorHeight), FHintText, this, QRect(), 800);
}

void TQzSmartTabs::HideHintBalloon() {
    // A non-empty FHintText marks a balloon shown by this code, so a repeated hide does nothing.
    if (FHintText.isEmpty())
        return;
    FHintText.clear();
    QToolTip::hideText();
}
