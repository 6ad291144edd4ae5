/*
 * A script menu item is a QAction; both its triggered signal and Click call OnClick. Sub-items are
 * kept as QPointers and added to a QMenu that is created on the first Add. Count and Items look
 * only at items still alive, so an item deleted elsewhere drops out of the indices.
 */
#include "script/host/qz_script_menu_item.h"

#include "platform/safe_call.h"
#include "script/engine/script_value.h"
#include "script/host/qz_script_events.h"

#include <QMenu>

// The owner becomes the action's QObject parent only when it is a QObject; otherwise the parent is
// null.
TPsMenuItem::TPsMenuItem(TComponent* AOwner) : QAction(dynamic_cast<QObject*>(AOwner)), TComponent(AOwner) {
    QObject::connect(this, &QAction::triggered, this, [this] { SafeCall([this] { OnClick(this); }); });
}

TPsMenuItem::~TPsMenuItem() = default;

void TPsMenuItem::Click() {
    OnClick(this);
}

void TPsMenuItem::Add(TPsMenuItem* AItem) {
    // Null and the item itself are ignored; an item added twice is listed twice.
    if (!AItem || AItem == this)
        return;
    if (!FMenu) {
        FMenu = std::make_unique<QMenu>();
        setMenu(FMenu.get());
    }
    FItems.emplace_back(AItem);
    FMenu->addAction(AItem);
}

void TPsMenuItem::Remove(TPsMenuItem* AItem) {
    // Every entry equal to AItem is removed, duplicates included.
    std::erase_if(FItems, [AItem](const QPointer<TPsMenuItem>& p) { return p == AItem; });
    if (FMenu && AItem)
        FMenu->removeAction(AItem);
}

// With items A, B and C where B has been deleted, the list is A, C, and Items(1) gives C.
std::vector<QPointer<TPsMenuItem>> TPsMenuItem::Live() const {
    std::vector<QPointer<TPsMenuItem>> live;
    for (const auto& p : FItems)
        if (p)
            live.push_back(p);
    return live;
}

int TPsMenuItem::Count() const {
    return static_cast<int>(Live().size());
}

TPsMenuItem* TPsMenuItem::Items(int AIndex) const {
    const auto live = Live();
    if (AIndex < 0 || AIndex >= static_cast<int>(live.size()))
        throw EScriptError(QStringLiteral("List index out of bounds (%1)").arg(AIndex),
                           QStringLiteral("EListError"));
    return live[static_cast<size_t>(AIndex)];
}

namespace QzScriptMenuItem {

void RegisterEvents() {
    static const bool done = [] {
        QzEventProperties::Register("OnClick", &TPsMenuItem::OnClick);
        return true;
    }();
    (void)done;
}

} // namespace QzScriptMenuItem
