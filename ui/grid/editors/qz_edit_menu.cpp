#include "ui/grid/editors/qz_edit_menu.h"

#include "platform/safe_call.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <memory>

namespace {
void Reroute(QAction* Action, const std::function<void(TQzClipboardEdit)>& Handler, TQzClipboardEdit What) {
    QObject::disconnect(Action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(Action, &QAction::triggered, Action,
                     [Handler, What] { SafeCall([&] { Handler(What); }); });
}

// Which of the line edit's own actions it is: by its name where Qt gives one, else by its text (as the
// line edit translates it), the shortcut after the tab left out.
bool IsEditAction(const QAction* Action, const char* Name, const char* Text) {
    if (!Action->objectName().isEmpty())
        return Action->objectName() == QLatin1String(Name);
    return Action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr(Text);
}
} // namespace

std::optional<TQzClipboardEdit> ClipboardEditOfKey(const QKeyEvent& Key) {
    if (Key.matches(QKeySequence::Paste))
        return TQzClipboardEdit::Paste;
    if (Key.matches(QKeySequence::Cut))
        return TQzClipboardEdit::Cut;
    return std::nullopt;
}

QString PastedText(TQzClipboardEdit What) {
    return QGuiApplication::clipboard()->text(
        What == TQzClipboardEdit::PasteSelection ? QClipboard::Selection : QClipboard::Clipboard);
}

void ExecEditMenu(QLineEdit& Edit, const QPoint& GlobalPos,
                  const std::function<void(TQzClipboardEdit)>& Handler) {
    const QPointer<QMenu> menu = Edit.createStandardContextMenu();
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (IsEditAction(action, "edit-cut", "Cu&t"))
            Reroute(action, Handler, TQzClipboardEdit::Cut);
        else if (IsEditAction(action, "edit-paste", "&Paste"))
            Reroute(action, Handler, TQzClipboardEdit::Paste);
        else if (IsEditAction(action, "edit-delete", "Delete"))
            Reroute(action, Handler, TQzClipboardEdit::Delete);
    }
    menu->exec(GlobalPos);
    delete menu.data(); // null when the editor, its parent, went while the menu ran its loop
}
