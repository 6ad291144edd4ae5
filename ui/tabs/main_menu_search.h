#pragma once

#include <QList>
#include <QString>

class QAction;
class TStringList;

// Finds the commands of a main menu by a typed text: an item matches when its code (an abbreviation
// from "MainMenu_Macro.ini", else the initials of its caption) equals the text, or when its caption
// contains the text. Both sides are folded to upper-case Latin letters, so "ç" finds "C".
class TMainMenuSearch {
public:
    // name=value lines: menu item name, abbreviation; null when there is no abbreviation file.
    const TStringList* Macros = nullptr;
    // Codes are compared only when the general component exists.
    bool UseCodes = true;

    static QString FoldText(const QString& Text);
    // The box text without spaces, folded.
    static QString SearchKey(const QString& BoxText);
    QString ItemCode(const QAction* Item) const;
    // A command is an item that runs something: neither a separator nor a sub-menu.
    static bool IsCommand(const QAction* Item);

    // Walks the menu depth first, each item before its sub-items. Code matches come first, caption
    // matches follow in menu order; each item appears once. Items under a disabled or hidden parent,
    // and items that are themselves disabled or hidden, never appear.
    QList<QAction*> Search(const QList<QAction*>& Roots, const QString& BoxText) const;

private:
    void Walk(const QList<QAction*>& Items, bool ParentsShown, const QString& Key,
              QList<QAction*>& Found) const;
};
