/*
 * Loads keyboard shortcuts from ini files in KisayolDizini into three kinds of action sets. Main
 * menu items take theirs from MainMenu.ini by component name, and a form's action list takes its
 * section of ShortCuts.ini. Navigator actions take Database.ini or built-in defaults, and their
 * shortcuts are then copied into DBNavigator32's hints. Names are matched through TComponent::Name
 * where an object has one. The file also toggles a stored menu mode, closing the PKF windows
 * before saving the new mode and triggering the given item.
 */
#include "foundation/core/qz_storage.h"
#include "foundation/widgets/menu_switch.h"
#include "foundation/widgets/qz_db_navigator.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/shortcut_text.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/string_list.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <array>

namespace {

// The navigator actions: key of "Database.ini", action name, shortcut without the file, navigator button.
struct TNavigatorKey {
    // The name looked up in Database.ini.
    const char* Key;
    // Matched case-insensitively against the action's name.
    const char* Action;
    // Used only when Database.ini does not exist.
    const char* Default;
    // The index in the navigator's hint list that this action's text replaces.
    int Button;
};
// A function-local static, built on the first call; REFRESH is the only entry with no default key.
const std::array<TNavigatorKey, 7>& NavigatorKeys() {
    static const std::array<TNavigatorKey, 7> keys{{
        {"PRIOR", "DsPrior", "PgUp", 1},
        {"NEXT", "DsNext", "PgDn", 2},
        {"INSERT", "DsInsert", "Ctrl+F2", 4},
        {"DELETE", "DsDelete", "Ctrl+F3", 5},
        {"CANCEL", "DsCancel", "F3", 8},
        {"POST", "DsPost", "Alt+F2", 7},
        {"REFRESH", "DsRefresh", "", 9},
    }};
    return keys;
}

// Prefers the TComponent name and falls back to Qt's objectName, so plain QObjects can be matched
// by name too.
QString NameOf(const QObject* AObject) {
    if (const auto* component = dynamic_cast<const TComponent*>(AObject))
        return component->Name();
    return AObject->objectName();
}

// Only direct child actions count, and a null list gives an empty list.
QList<QAction*> ActionsOf(const QObject* AList) {
    return AList ? AList->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly) : QList<QAction*>();
}

// Whether the item is one of the menu's own, at any depth.
bool InMenu(const QAction* AItem, const QWidget* AMenu) {
    // An action belongs to the menu if it is attached to the menu directly, or to a submenu whose
    // own menu action belongs to the menu, checked recursively.
    for (QObject* holder : AItem->associatedObjects()) {
        if (holder == AMenu)
            return true;
        if (auto* menu = qobject_cast<QMenu*>(holder); menu && InMenu(menu->menuAction(), AMenu))
            return true;
    }
    return false;
}

} // namespace

// Every action among the owner's components that sits inside MainMenu is rewritten. Items passing
// both MenuItemParentKontrol and MenuItemHasClick get the file's shortcut, and all others lose
// theirs. A missing file, a null menu or a menu without a TComponent owner leaves everything
// untouched.
void TQzGenelCmp::KisayolAktarAnamenu(QWidget* MainMenu) {
    const QString file = KisayolDizini() + QStringLiteral("MainMenu.ini");
    if (!MainMenu || !QFileInfo::exists(file))
        return;
    TStringList shortcuts;
    shortcuts.LoadFromFile(file);
    const auto* menuComponent = dynamic_cast<const TComponent*>(MainMenu);
    const TComponent* owner = menuComponent ? menuComponent->Owner() : nullptr;
    if (!owner)
        return;
    for (TComponent* component : owner->ComponentList()) {
        auto* item = dynamic_cast<QAction*>(component);
        if (!item || !InMenu(item, MainMenu))
            continue;
        if (MenuItemParentKontrol(item) && MenuItemHasClick(item))
            item->setShortcut(TextToShortCut(shortcuts.Values(component->Name())));
        else
            item->setShortcut(QKeySequence());
    }
}

// A form without its own section in the file is left as is. Within a section, the default for
// ReadString is the action's current shortcut as text, so actions the section does not name keep
// theirs.
void TQzGenelCmp::KisayolAktarForm(QObject* Action) {
    const auto* list = dynamic_cast<const TComponent*>(Action);
    const TComponent* owner = list ? list->Owner() : nullptr;
    if (!owner)
        return;
    const TMemIniFile ini(KisayolDizini() + QStringLiteral("ShortCuts.ini"));
    const QString section = owner->Name();
    if (!ini.SectionExists(section))
        return;
    for (QAction* action : ActionsOf(Action))
        action->setShortcut(
            TextToShortCut(ini.ReadString(section, NameOf(action), ShortCutToText(action->shortcut()))));
}

// Shortcuts are set first, and then the hints read them back, so the hint text matches what was
// applied. For example, a 16-size hint "Next" and the shortcut PgDn give "Next (PgDn)".
void TQzGenelCmp::KisayolAktarNavigator(QObject* ActList) {
    const QString file = KisayolDizini() + QStringLiteral("Database.ini");
    const bool fromFile = QFileInfo::exists(file);
    TStringList keys;
    if (fromFile)
        keys.LoadFromFile(file);
    const QList<QAction*> actions = ActionsOf(ActList);
    const auto actionNamed = [&](const char* Name) -> QAction* {
        for (QAction* action : actions)
            if (NameOf(action).compare(QLatin1String(Name), Qt::CaseInsensitive) == 0)
                return action;
        return nullptr;
    };
    for (const TNavigatorKey& key : NavigatorKeys())
        for (QAction* action : actions)
            if (NameOf(action).compare(QLatin1String(key.Action), Qt::CaseInsensitive) == 0)
                action->setShortcut(TextToShortCut(fromFile ? keys.Values(QLatin1String(key.Key))
                                                            : QString::fromLatin1(key.Default)));
    // The hints need both navigators, but the shortcuts above are applied even when either is
    // missing.
    if (!DBNavigator16 || !DBNavigator32)
        return;
    const QStringList hints16 = DBNavigator16->Hints();
    QStringList hints = DBNavigator32->Hints();
    // Pads DBNavigator32's list to ButtonCount entries so the indexed writes below have a slot.
    while (hints.size() < TQzDBNavigator::ButtonCount)
        hints << QString();
    for (const TNavigatorKey& key : NavigatorKeys()) {
        const QAction* action = actionNamed(key.Action);
        // The text comes from DBNavigator16's hint for the same button; an absent action still
        // gets the hint, with empty parentheses.
        hints[key.Button] = hints16.value(key.Button) + QStringLiteral(" (") +
                            (action ? ShortCutToText(action->shortcut()) : QString()) + QLatin1Char(')');
    }
    DBNavigator32->SetHints(hints);
}

void TQzGenelCmp::KisayolMenuCaptionAyarla(TQzStorage* FsAyar, QAction* KisayolMenuItem,
                                           const QString& FieldName) {
    if (!FsAyar || !KisayolMenuItem)
        return;
    // A stored 1 offers switching to the desktop menu; any other value offers switching to the
    // classic menu.
    const bool classic = FsAyar->StoredValue(FieldName).toInt() == 1;
    KisayolMenuItem->setText(
        _(classic ? QStringLiteral("Masaüstü Menüye Geç") : QStringLiteral("Klasik Menüye Geç")));
    KisayolMenuItem->setToolTip(_(QStringLiteral("Masaüstü Menü")));
}

// Flips the stored mode, so 1 becomes 2 and any other value becomes 1. It saves the mode at once,
// refreshes the switch item's caption, and then triggers the click item. A null FsAyar does
// nothing, not even close windows.
void TQzGenelCmp::KisayolCubuguDegistir(TQzStorage* FsAyar, IQzPKF* QzPKF, QAction* KisayolClickItem,
                                        QAction* MenuDegistirItem, const QString& FieldName) {
    if (!FsAyar)
        return;
    const int current = FsAyar->StoredValue(FieldName).toInt();
    // Closes the PKF windows before the stored mode changes.
    if (QzPKF)
        for (int i = 0; i < IQzPKF::WindowCount; ++i)
            if (QWidget* window = QzPKF->PKFWindow(i))
                window->close();
    FsAyar->SetStoredValue(FieldName, current == 1 ? 2 : 1);
    FsAyar->SaveValues();
    KisayolMenuCaptionAyarla(FsAyar, MenuDegistirItem, FieldName);
    if (KisayolClickItem)
        KisayolClickItem->trigger();
}
