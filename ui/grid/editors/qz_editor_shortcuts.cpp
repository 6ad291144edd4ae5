/*
 * Decides, for each key pressed in a cell editor, whether the grid, the window's shortcuts or the
 * editor gets it. Install puts this one filter on the editor and on its child widgets that are not
 * separate windows. On a ShortcutOverride, eventFilter gives up a Ctrl, Alt, Meta, function or
 * Insert key when WindowTakes finds an enabled action or QShortcut of the window on that key. On a
 * KeyPress it passes the grid's command keys to the grid, swallows plain F2, and leaves every
 * other key to the editor.
 */
#include "ui/grid/editors/qz_editor_shortcuts.h"

#include "ui/grid/grid_safe_call.h"
#include "ui/grid/qz_rx_db_grid.h"

#include <QAction>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace {
// The keypad flag is masked out so that a number-pad key builds the same sequence as the main
// keyboard's and can match a shortcut.
Qt::KeyboardModifiers Modifiers(const QKeyEvent* e) {
    return e->modifiers() & ~Qt::KeypadModifier;
}

// Keys the window may bind and an editor would otherwise keep: the plain ones are for typing.
bool ShortcutLike(const QKeyEvent* e) {
    return (Modifiers(e) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
           (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F35) || e->key() == Qt::Key_Insert;
}

bool Matches(const QList<QKeySequence>& Keys, const QKeySequence& Key) {
    return std::any_of(Keys.begin(), Keys.end(),
                       [&](const QKeySequence& k) { return k.matches(Key) == QKeySequence::ExactMatch; });
}
} // namespace

void TQzEditorShortcuts::Install(QWidget* Editor) {
    Editor->installEventFilter(this);
    for (QWidget* inner : Editor->findChildren<QWidget*>())
        if (!inner->isWindow()) // a drop-down's list keeps its keys while it is open
            inner->installEventFilter(this);
}

bool TQzEditorShortcuts::WindowTakes(const QWidget* Editor, const QKeyEvent* Key) {
    // The sequence is rebuilt from the event's modifiers and key so that each shortcut can be
    // compared with it by ExactMatch.
    const QKeySequence key(QKeyCombination(Modifiers(Key), Qt::Key(Key->key())));
    QWidget* window = Editor->window();
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets << window;
    // Actions on any widget in the window count, as do the window's own. Widget-context actions
    // are skipped because they fire only when their own widget has the focus, never from the
    // editor.
    for (const QWidget* widget : widgets)
        for (const QAction* action : widget->actions())
            if (action->isEnabled() && action->shortcutContext() != Qt::WidgetShortcut &&
                Matches(action->shortcuts(), key))
                return true;
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (shortcut->isEnabled() && shortcut->context() != Qt::WidgetShortcut &&
            Matches(shortcut->keys(), key))
            return true;
    return false;
}

bool TQzEditorShortcuts::eventFilter(QObject* Watched, QEvent* e) {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(e);
    auto* editor = qobject_cast<QWidget*>(Watched);
    if (!editor)
        return false;
    if (e->type() == QEvent::ShortcutOverride) {
        if (!ShortcutLike(key) || !WindowTakes(editor, key))
            return false;
        // Ignoring the override while returning true keeps the editor from claiming the key, so
        // Qt's normal shortcut dispatch runs the window's shortcut.
        e->ignore(); // not the editor's: the window's shortcut runs
        return true;
    }
    const bool f2 = key->key() == Qt::Key_F2 && Modifiers(key) == Qt::NoModifier;
    // Any key the grid does not count as a command, apart from plain F2, stays with the editor.
    if (!f2 && !FGrid.IsCommandKey(key))
        return false;
    // F2 asks for the cell's editor, which has the keyboard already.
    if (!f2)
        GridSafeCall([&] { FGrid.CommandKey(key); });
    // The key is accepted and consumed either way, so it never reaches the editor. F2 is swallowed
    // without calling the grid.
    e->accept();
    return true;
}
