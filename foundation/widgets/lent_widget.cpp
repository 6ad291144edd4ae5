/*
 * Moves a widget to another parent and later restores its original parent, its slot in that
 * parent's layout, its geometry and its visibility. Lend finds the widget's layout slot before
 * reparenting, because reparenting takes the widget out of that layout. GiveBack reparents it and
 * reinserts it according to the layout's kind. A QPointer on the old parent shows whether that
 * parent was destroyed in between.
 */
#include "foundation/widgets/lent_widget.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QStackedLayout>

void TLentWidget::Lend(QWidget* Widget, QWidget* NewParent, QLayout* Into) {
    FWidget = Widget;
    FOldParent = Widget->parentWidget();
    // Kept separately because the QPointer alone cannot tell a widget that never had a parent from
    // one whose parent was destroyed.
    FHadParent = FOldParent != nullptr;
    FSlot = TSlot();
    if (FOldParent && FOldParent->layout())
        FindSlot(FOldParent->layout(), Widget, FSlot);
    FGeometry = Widget->geometry();
    FHidden = Widget->isHidden();
    Widget->setParent(NewParent);
    if (Into)
        Into->addWidget(Widget);
}

void TLentWidget::GiveBack(QWidget* ToParent) {
    if (!FWidget)
        return;
    QWidget* widget = FWidget;
    // Cleared first so the widget counts as not lent even when the early return below leaves it in
    // place.
    FWidget = nullptr;
    QWidget* parent = ToParent ? ToParent : FOldParent.data();
    if (!parent && FHadParent)
        return; // its parent died meanwhile: it goes with the window it is in
    widget->setParent(parent);
    // The recorded slot is used only when the widget returns to its remembered parent; any other
    // parent just receives it outside a layout.
    if (parent == FOldParent && FSlot.Layout)
        Restore(FSlot, widget);
    widget->setGeometry(FGeometry);
    widget->setVisible(!FHidden);
}

bool TLentWidget::FindSlot(QLayout* Layout, QWidget* Widget, TSlot& Slot) {
    for (int i = 0; i < Layout->count(); ++i) {
        QLayoutItem* item = Layout->itemAt(i);
        if (item->widget() == Widget) {
            Slot.Layout = Layout;
            Slot.Index = i;
            Slot.Alignment = item->alignment();
            if (auto* box = qobject_cast<QBoxLayout*>(Layout))
                Slot.Stretch = box->stretch(i);
            if (auto* grid = qobject_cast<QGridLayout*>(Layout))
                grid->getItemPosition(i, &Slot.Row, &Slot.Column, &Slot.RowSpan, &Slot.ColumnSpan);
            if (auto* form = qobject_cast<QFormLayout*>(Layout)) {
                QFormLayout::ItemRole role;
                form->getItemPosition(i, &Slot.Row, &role);
                Slot.Column = static_cast<int>(role);
            }
            return true;
        }
        // Nested layouts are searched depth-first, and the slot records the innermost layout that
        // holds the widget.
        if (QLayout* inner = item->layout(); inner && FindSlot(inner, Widget, Slot))
            return true;
    }
    return false;
}

void TLentWidget::Restore(const TSlot& Slot, QWidget* Widget) {
    if (auto* box = qobject_cast<QBoxLayout*>(Slot.Layout))
        box->insertWidget(Slot.Index, Widget, Slot.Stretch, Slot.Alignment);
    else if (auto* grid = qobject_cast<QGridLayout*>(Slot.Layout))
        grid->addWidget(Widget, Slot.Row, Slot.Column, Slot.RowSpan, Slot.ColumnSpan, Slot.Alignment);
    else if (auto* form = qobject_cast<QFormLayout*>(Slot.Layout))
        form->setWidget(Slot.Row, static_cast<QFormLayout::ItemRole>(Slot.Column), Widget);
    else if (auto* stacked = qobject_cast<QStackedLayout*>(Slot.Layout))
        stacked->insertWidget(Slot.Index, Widget);
    else
        Slot.Layout->addWidget(Widget);
}
