#pragma once

#include <QPoint>
#include <functional>

class QLineEdit;

// What an editor does itself for the menu's Cut, Paste and Delete.
struct TQzEditMenuActions {
    std::function<void()> Cut;
    std::function<void()> Paste;
    std::function<void()> Delete;
};

// Shows a line edit's own right-click menu with its Cut, Paste and Delete running the editor's handlers,
// so that a text reaching an editor through the menu is read as a typed one is. Nothing else is added
// to the menu (no stepping of a value).
void ExecEditMenu(QLineEdit& Edit, const QPoint& GlobalPos, const TQzEditMenuActions& Actions);
