#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;
class TQZRXDBGrid;

// The keys of the grid and of its window, from whichever cell editor has the keyboard: one filter,
// installed on every editor the grid lays over a cell (and the widgets inside it) as it makes it, so
// that no editor decides them on its own.
// - The grid's own keys (Ctrl+F, Insert, Ctrl+Delete, F2) go to the grid and never into the editor: a
//   drop-down's search by letters or a deleted word would otherwise change the value instead.
// - A shortcut of the window with Ctrl, Alt or a function key goes to the window even where the editor
//   would use the key itself; the plain keys the editors type and move with stay theirs.
class TQzEditorShortcuts : public QObject {
public:
    explicit TQzEditorShortcuts(TQZRXDBGrid& Grid) : FGrid(Grid) {}

    // Watches the editor's keys from now on.
    void Install(QWidget* Editor);

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    // Whether the window the editor is on has an enabled shortcut on the key.
    static bool WindowTakes(const QWidget* Editor, const QKeyEvent* Key);

    TQZRXDBGrid& FGrid;
};
