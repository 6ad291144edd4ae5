#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QLayout;

// A widget lent to another window and given back exactly as it was: its parent, its place in the
// parent's layout, its geometry and its visibility. When the old parent died meanwhile the widget
// stays where it is and goes with its new parent.
class TLentWidget {
public:
    // Moves the widget into the layout (or just under the new parent when the layout is null).
    void Lend(QWidget* Widget, QWidget* NewParent, QLayout* Into);
    // Puts it back; ToParent overrides the remembered parent (its place in a layout is then not kept).
    void GiveBack(QWidget* ToParent = nullptr);
    // Leaves the widget where it is.
    void Forget() { FWidget = nullptr; }
    QWidget* Widget() const { return FWidget; }
    QWidget* OldParent() const { return FOldParent; }
    bool Lent() const { return FWidget != nullptr; }

private:
    struct TSlot {
        QPointer<QLayout> Layout;
        int Index = -1;
        int Row = 0, Column = 0, RowSpan = 1, ColumnSpan = 1;
        int Stretch = 0;
        Qt::Alignment Alignment;
    };
    static bool FindSlot(QLayout* Layout, QWidget* Widget, TSlot& Slot);
    static void Restore(const TSlot& Slot, QWidget* Widget);

    QPointer<QWidget> FWidget;
    QPointer<QWidget> FOldParent;
    bool FHadParent = false;
    TSlot FSlot;
    QRect FGeometry;
    bool FHidden = false;
};
