#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;

// What reaches an editor's text through the clipboard, whether by a key, the right-click menu or the
// middle button: each way goes through the editor's one handler, so a pasted text is read as a typed one.
enum class TQzClipboardEdit { Paste, PasteSelection, Cut, Delete };

// Ctrl+V, Shift+Ins, Ctrl+X and Shift+Del: the edit the key asks for, if it is one of them.
std::optional<TQzClipboardEdit> ClipboardEditOfKey(const QKeyEvent& Key);
// The text a paste takes: the clipboard's, or the X selection's for the middle button.
QString PastedText(TQzClipboardEdit What);

// Shows a line edit's own right-click menu with its Cut, Paste and Delete running the editor's handler.
// Nothing else is added to the menu (no stepping of a value).
void ExecEditMenu(QLineEdit& Edit, const QPoint& GlobalPos,
                  const std::function<void(TQzClipboardEdit)>& Handler);
