#pragma once

#include <QKeySequence>
#include <QString>

// The suite's spelling of keyboard shortcuts, as the shortcut files keep them: the modifiers in the order
// "Shift+", "Ctrl+", "Alt+", then the key's name ("F2", "PgUp", "PgDn", "BkSp", "A", "5", "Ş", "Ü", ...;
// the keypad's keys "Num 0" to "Num 9", "Num +", "Num -", "Num *", "Num /", "Num .", "Num Del"). Reading
// ignores letter case and the order of the modifiers; a text that names no key is no shortcut.

// The key sequence of the text; empty when the text is empty or names no key.
QKeySequence TextToShortCut(const QString& Text);
// The text of the sequence's first key; "" when it is empty or the key has no name here.
QString ShortCutToText(const QKeySequence& ShortCut);
