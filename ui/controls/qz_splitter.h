#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "ui/shell/align.h"
#include "ui/shell/ui_text.h"

#include <QPointer>
#include <QWidget>

class QAction;

// A splitter bar beside one neighbouring control of the same parent (the one on its aligned side):
// dragging resizes the neighbour; a double click or its action collapses the neighbour to
// HideMinSize and restores it to the size it had when the splitter was loaded. It paints a gradient
// with a grip of dots.
class TQzSplitter : public QWidget, public TComponent {
public:
    explicit TQzSplitter(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);

    static constexpr int Thickness = 7;

    QString About() const { return QStringLiteral("TQzSplitter 1.0 - Korventa"); }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    QAction* Action() const { return FAction; }
    void SetAction(QAction* Value);
    int HideMinSize = 1;
    int MinSize = 1;
    TColor Qz_ColorA = 0xFFFFFF;
    TColor Qz_ColorB = 0xC0C0C0;
    bool Qz_AutoResize = true;
    // The double-click handler that was there before; it runs first.
    TNotifyEvent OnDblClick;

    // Remembers the neighbour and its size and takes over the action; runs on the first show when
    // nobody called it.
    void Loaded();
    QWidget* Control() const { return FControl; }
    QWidget* FindNeighbour() const;
    // Collapses or restores the neighbour.
    void Toggle();
    // The grip's extent along the splitter (x for top and bottom splitters, else y).
    int GripStart() const { return (Horizontal() ? width() : height()) / 2 - 20; }
    int GripEnd() const { return GripStart() + 4 * 9 + 2; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool Horizontal() const { return FAlign == TAlign::alTop || FAlign == TAlign::alBottom; }
    QWidget* ControlAt(QPoint P) const;
    int Extent(const QWidget* W) const { return Horizontal() ? W->height() : W->width(); }
    void SetNeighbourExtent(int Value);
    void UpdateCursor(QPoint P);

    TAlign FAlign = TAlign::alLeft;
    QPointer<QAction> FAction;
    QPointer<QWidget> FControl;
    int FControlWidth = 0;
    int FControlHeight = 0;
    bool FDBState = false;
    bool FLoaded = false;
    bool FDragging = false;
    QPoint FDragStart;
    int FDragExtent = 0;
};
