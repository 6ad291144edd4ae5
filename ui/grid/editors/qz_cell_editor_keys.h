#pragma once

#include <QPointer>
#include <functional>

class QEvent;
class QKeyEvent;
class QWheelEvent;
class QWidget;
class TField;
class TFieldDataLink;
class TQZRXDBGrid;

// The messages the in-cell editors post to themselves to hand the keyboard back to their grid.
constexpr int WM_KEYDOWN = 0x0100;
constexpr int CM_EXIT = 0xB000 + 19;

// What an in-cell editor shares about its grid: the grid itself and the way the keyboard goes back to
// it. Tab is taken from the focus chain so that it always lands in the grid's next column; Enter, the up
// and down arrows and the page keys move the grid; the editor commits what was typed first. Esc cancels
// the row's edit.
class TQzCellEditorKeys {
public:
    explicit TQzCellEditorKeys(TQZRXDBGrid* Grid) : FDBGrid(Grid) {}

    TQZRXDBGrid* Grid() const { return FDBGrid; }
    // Focuses the grid and lets it handle the key as if it had been pressed there.
    void SendToGrid(int Key) const;
    // Tab (from the editor's event()): posted, so that the editor finishes its own key first; then
    // Commit runs and the grid gets Tab. True when the event was Tab.
    bool TakeTab(QWidget* Editor, QEvent* e, const std::function<void()>& Commit) const;
    // Enter (the grid moves to its next column), the plain up and down arrows (the grid moves a record)
    // and the page keys (the grid moves a page of records), each after Commit. True when the key was taken.
    bool HandBack(QKeyEvent* e, const std::function<void()>& Commit) const;
    // The wheel over the editor scrolls the grid, as over any other cell.
    void Wheel(QWheelEvent* e) const;
    // An editor that keeps a text while its cell is scrolled out of view comes back into view (the next
    // key, or the focus coming back to it).
    void Reveal() const;
    // Esc (from the editor's event()): taken before the window's shortcuts while the row is being
    // edited, so that it cancels the edit rather than, say, closing the window. True when taken.
    bool TakeEscape(QEvent* e) const;
    // Esc: the row's edit is cancelled as in the grid's own text editor, Restore shows the stored value in
    // the editor again and the grid takes the keyboard back. True when the key was Esc.
    bool Cancel(QKeyEvent* e, const std::function<void()>& Restore) const;

    // Whether the grid still lets the field's column be written: a column made read-only while its
    // editor was open takes nothing (a field made read-only refuses the value in words).
    bool ColumnTakes(const TField* Field) const;
    // The editor writes into its field only where ColumnTakes; elsewhere Restore shows the stored value.
    void GuardWrites(TFieldDataLink& Link, const std::function<void()>& Restore) const;

private:
    bool RowEditing() const;

    QPointer<TQZRXDBGrid> FDBGrid;
};
