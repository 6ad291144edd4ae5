#pragma once

#include "foundation/widgets/ui_services.h"
#include "platform/component.h"
#include "foundation/widgets/lent_widget.h"

#include <QWidget>

class QAction;
class QVBoxLayout;
class TQZFormHeader;

// The simple pop-up of the general component's panel helper: a borderless window with a header that
// hosts a panel and closes as soon as it loses activation or Escape is pressed; its close hides the
// panel and gives it back to ExTsPanelOldParent.
class TK_PanelPopupFormF : public QWidget, public TComponent, public IPanelPopupForm {
public:
    explicit TK_PanelPopupFormF(QWidget* AParent = nullptr);
    ~TK_PanelPopupFormF() override;

    TQZFormHeader* QZFormHeader1 = nullptr;
    QAction* Kapat = nullptr;
    bool Closed = false;

    // Moves ExTsPanel into the window, sizes the window to it and shows it at the screen point.
    void Popup(const QPoint& At) override { Popup(At, true); }
    // Without Activate the window shows without taking the focus from the window that opened it.
    void Popup(const QPoint& At, bool Activate) override;
    QWidget* Window() override { return this; }
    void SetTitle(const QString& Title, bool ShowTitle) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void GiveBack();

    QVBoxLayout* FClient = nullptr;
    TLentWidget FLent;
};
