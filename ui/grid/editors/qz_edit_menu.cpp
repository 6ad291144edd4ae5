#include "ui/grid/editors/qz_edit_menu.h"

#include "platform/safe_call.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <memory>

namespace {
void Reroute(QAction* Action, const std::function<void()>& Handler) {
    if (!Handler)
        return;
    QObject::disconnect(Action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(Action, &QAction::triggered, Action, [Handler] { SafeCall([&] { Handler(); }); });
}

// Which of the line edit's own actions it is: by its name where Qt gives one, else by its text (as the
// line edit translates it), the shortcut after the tab left out.
bool IsEditAction(const QAction* Action, const char* Name, const char* Text) {
    if (!Action->objectName().isEmpty())
        return Action->objectName() == QLatin1String(Name);
    return Action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr(Text);
}
} // namespace

void ExecEditMenu(QLineEdit& Edit, const QPoint& GlobalPos, const TQzEditMenuActions& Actions) {
    const QPointer<QMenu> menu = Edit.createStandardContextMenu();
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (IsEditAction(action, "edit-cut", "Cu&t"))
            Reroute(action, Actions.Cut);
        else if (IsEditAction(action, "edit-paste", "&Paste"))
            Reroute(action, Actions.Paste);
        else if (IsEditAction(action, "edit-delete", "Delete"))
            Reroute(action, Actions.Delete);
    }
    menu->exec(GlobalPos);
    delete menu.data(); // null when the editor, its parent, went while the menu ran its loop
}
