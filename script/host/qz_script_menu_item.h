#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <QAction>
#include <QPointer>
#include <memory>
#include <vector>

class QMenu;

// A menu item for scripts: an action that is a component, with the items of its sub-menu (Items, Count)
// and a single-handler OnClick. Its owner (a QObject component) frees it; the items do not belong to the
// item they are added to, and an item freed elsewhere leaves its parent's list.
class TPsMenuItem : public QAction, public TComponent {
public:
    explicit TPsMenuItem(TComponent* AOwner = nullptr);
    ~TPsMenuItem() override;
    TNotifyEvent OnClick;
    // Runs OnClick as a click would.
    void Click();
    void Add(TPsMenuItem* AItem);
    void Remove(TPsMenuItem* AItem);
    int Count() const;
    // Raises EListError outside the list.
    TPsMenuItem* Items(int AIndex) const;
    // The sub-menu, made with the first item.
    QMenu* SubMenu() const { return FMenu.get(); }

private:
    std::vector<QPointer<TPsMenuItem>> Live() const;
    std::vector<QPointer<TPsMenuItem>> FItems;
    std::unique_ptr<QMenu> FMenu;
};

namespace QzScriptMenuItem {
// OnClick in the table of event properties; once.
void RegisterEvents();
} // namespace QzScriptMenuItem
