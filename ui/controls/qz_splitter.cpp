/*
 * Implements a thin bar that sits beside one sibling control and resizes it. On the first show a
 * zero-delay timer calls Loaded, which finds the neighbour by probing the parent just outside the
 * aligned edge, records its size as the restore size and connects the optional action to Toggle. A
 * press starts a drag from the neighbour's current extent, each move turns the cursor offset into
 * a new extent, and a double click or the action collapses or restores it. All resizing goes
 * through SetNeighbourExtent, and FDBState makes the first press after a toggle start no drag.
 */
#include "ui/controls/qz_splitter.h"

#include "platform/safe_call.h"

#include <QAction>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

TQzSplitter::TQzSplitter(QWidget* AParent, TComponent* AOwner) : QWidget(AParent), TComponent(AOwner) {
    resize(7, 100);
    SetAlign(TAlign::alLeft);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

// The splitter keeps its thickness across its side; layouts stretch it along it.
void TQzSplitter::SetAlign(TAlign Value) {
    FAlign = Value;
    // Clears the limits left by an earlier alignment so only the new cross axis is fixed; without
    // this, switching from left to top would keep the old fixed width.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (Horizontal())
        setFixedHeight(Thickness);
    else
        setFixedWidth(Thickness);
    update();
}

void TQzSplitter::SetAction(QAction* Value) {
    FAction = Value;
}

// Loaded once the parent's layout has placed the neighbours.
void TQzSplitter::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Deferred by a zero timer so the parent's layout has placed the siblings before the probe
    // runs; the second FLoaded check covers an explicit Loaded call or a repeated show while the
    // timer was pending.
    if (!FLoaded)
        QTimer::singleShot(0, this, [this] {
            if (!FLoaded)
                SafeCall([this] { Loaded(); });
        });
}

void TQzSplitter::Loaded() {
    FLoaded = true;
    if (FAction && FAction->isEnabled()) {
        if (!FAction->shortcut().isEmpty()) {
            // The tooltip becomes the action's tooltip followed by the shortcut in parentheses,
            // e.g. "Hide panel (Ctrl+H)"; a blank tooltip gives just "(Ctrl+H)".
            QString hint =
                FAction->toolTip().trimmed().isEmpty() ? QString() : FAction->toolTip() + QStringLiteral(" ");
            setToolTip(hint +
                       QStringLiteral("(%1)").arg(FAction->shortcut().toString(QKeySequence::NativeText)));
        }
        // Dropping earlier connections keeps a repeated Loaded from toggling twice per trigger.
        disconnect(FAction, nullptr, this, nullptr);
        connect(FAction, &QAction::triggered, this, [this] { SafeCall([this] { Toggle(); }); });
    }
    FControl = FindNeighbour();
    if (FControl) {
        FControlWidth = FControl->width();
        FControlHeight = FControl->height();
    }
}

// The first visible, enabled control of the parent under the probe point on the splitter's side.
QWidget* TQzSplitter::FindNeighbour() const {
    if (!Qz_AutoResize || !parentWidget())
        return nullptr;
    QPoint probe = pos();
    QPoint outward;
    // The probe starts one pixel past the edge facing the neighbour: for a left splitter at x=50
    // it is x=49, and for a right splitter of width 7 at x=50 it is x=57.
    switch (FAlign) {
    case TAlign::alTop:
        outward = QPoint(0, -1);
        probe += outward;
        break;
    case TAlign::alBottom:
        outward = QPoint(0, 1);
        probe += QPoint(0, height());
        break;
    case TAlign::alLeft:
        outward = QPoint(-1, 0);
        probe += outward;
        break;
    case TAlign::alRight:
        outward = QPoint(1, 0);
        probe += QPoint(width(), 0);
        break;
    default:
        return nullptr;
    }
    // In a layout the neighbour lies beyond the layout's spacing.
    const QLayout* layout = parentWidget()->layout();
    // Steps outward through the layout spacing, so with spacing 6 the points 0 to 6 pixels beyond
    // the first probe are tried and the gap the layout leaves is bridged; a negative spacing
    // counts as none.
    const int reach = layout ? std::max(layout->spacing(), 0) : 0;
    for (int d = 0; d <= reach; ++d)
        if (QWidget* w = ControlAt(probe + outward * d))
            return w;
    return nullptr;
}

QWidget* TQzSplitter::ControlAt(QPoint P) const {
    for (QObject* child : parentWidget()->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == this || w->isHidden() || !w->isEnabled() || w->isWindow())
            continue;
        QRect r = w->geometry();
        // A zero-width or zero-height rectangle contains no point, so it is grown by one pixel to
        // the left or top so that a fully collapsed neighbour is still found.
        if (r.width() == 0)
            r.setLeft(r.left() - 1);
        if (r.height() == 0)
            r.setTop(r.top() - 1);
        if (r.contains(P))
            return w;
    }
    return nullptr;
}

void TQzSplitter::Toggle() {
    FDBState = true;
    OnDblClick(this);
    if (!FControl)
        return;
    if (Horizontal()) {
        SetNeighbourExtent(FControl->height() == HideMinSize ? FControlHeight : HideMinSize);
        return;
    }
    const int w = FControl->width();
    // Left and right splitters count as open when the width lies from half to one and a half times
    // the loaded width: with 200 loaded, widths 100 to 299 collapse to HideMinSize and any other
    // width, such as a collapsed 1 or a dragged 400, restores 200.
    const bool open = FControlWidth / 2.0 <= w && w < FControlWidth * 1.5;
    SetNeighbourExtent(open ? HideMinSize : FControlWidth);
}

// In a layout the neighbour's extent is fixed and the layout moves the splitter; without one the
// neighbour keeps its outer edge and the splitter moves next to it.
void TQzSplitter::SetNeighbourExtent(int Value) {
    QWidget* n = FControl;
    const bool managed =
        parentWidget() && parentWidget()->layout() && parentWidget()->layout()->indexOf(n) >= 0;
    if (managed) {
        if (Horizontal())
            n->setFixedHeight(Value);
        else
            n->setFixedWidth(Value);
        parentWidget()->layout()->activate();
        return;
    }
    QRect r = n->geometry();
    switch (FAlign) {
    case TAlign::alTop:
        // A top splitter keeps the neighbour's top edge: with the neighbour at y=10 and Value 100
        // it spans 10 to 109 and the splitter moves to y=110.
        r.setHeight(Value);
        n->setGeometry(r);
        move(x(), r.bottom() + 1);
        break;
    case TAlign::alBottom:
        r.setTop(r.bottom() - Value + 1);
        n->setGeometry(r);
        move(x(), r.top() - height());
        break;
    case TAlign::alLeft:
        r.setWidth(Value);
        n->setGeometry(r);
        move(r.right() + 1, y());
        break;
    case TAlign::alRight:
        r.setLeft(r.right() - Value + 1);
        n->setGeometry(r);
        move(r.left() - width(), y());
        break;
    default:
        break;
    }
}

void TQzSplitter::mousePressEvent(QMouseEvent* e) {
    if (!FDBState && e->button() == Qt::LeftButton && FControl) {
        FDragging = true;
        FDragStart = e->globalPosition().toPoint();
        FDragExtent = Extent(FControl);
    }
    FDBState = false;
    QWidget::mousePressEvent(e);
}

void TQzSplitter::mouseMoveEvent(QMouseEvent* e) {
    SafeCall([&] {
        if (FDragging && FControl) {
            const QPoint d = e->globalPosition().toPoint() - FDragStart;
            int delta = 0;
            // The sign makes a drag away from the neighbour grow it: a left splitter dragged 30
            // pixels right adds 30, while a right splitter dragged 30 pixels right subtracts 30.
            switch (FAlign) {
            case TAlign::alTop:
                delta = d.y();
                break;
            case TAlign::alBottom:
                delta = -d.y();
                break;
            case TAlign::alLeft:
                delta = d.x();
                break;
            case TAlign::alRight:
                delta = -d.x();
                break;
            default:
                break;
            }
            // The extent never drops below MinSize, so a drag cannot shrink the neighbour further;
            // only Toggle can take it to HideMinSize.
            SetNeighbourExtent(std::max(FDragExtent + delta, MinSize));
        }
        UpdateCursor(e->position().toPoint());
    });
    QWidget::mouseMoveEvent(e);
}

void TQzSplitter::mouseReleaseEvent(QMouseEvent* e) {
    FDragging = false;
    QWidget::mouseReleaseEvent(e);
}

void TQzSplitter::mouseDoubleClickEvent(QMouseEvent* e) {
    FDragging = false;
    SafeCall([this] { Toggle(); });
    e->accept();
}

void TQzSplitter::UpdateCursor(QPoint P) {
    if (!Qz_AutoResize)
        return;
    // The grip spans GripStart to GripEnd along the bar: on a left splitter 300 pixels high that
    // is y 130 to 168, where the resize cursor shows.
    const int along = Horizontal() ? P.x() : P.y();
    if (along >= GripStart() && along <= GripEnd())
        setCursor(Horizontal() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    else
        setCursor(Qt::PointingHandCursor);
}

void TQzSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor a = ColorOf(Qz_ColorA);
    const QColor b = ColorOf(Qz_ColorB);
    const int thickness = Horizontal() ? height() : width();
    const int steps = std::max(thickness % 256, 1);
    for (int i = 0; i < thickness; ++i) {
        const int band = steps > 1 ? i * steps / thickness : 0;
        auto mix = [&](int from, int to) {
            return steps > 1 ? from + (to - from) * band / (steps - 1) : from;
        };
        p.setPen(QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())));
        if (Horizontal())
            p.drawLine(0, i, width(), i);
        else
            p.drawLine(i, 0, i, height());
    }
    if (!isEnabled())
        return;
    const QColor shadow = palette().color(QPalette::Shadow);
    for (int n = 0; n < 10; ++n) {
        const QPoint dot = Horizontal() ? QPoint(GripStart() + 4 * n, height() / 2 - 1)
                                        : QPoint(width() / 2 - 1, GripStart() + 4 * n);
        p.fillRect(QRect(dot + QPoint(1, 1), QSize(2, 2)), Qt::white);
        p.fillRect(QRect(dot, QSize(2, 2)), shadow);
        p.fillRect(QRect(dot, QSize(1, 1)), a);
    }
}
