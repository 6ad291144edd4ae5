/*
 * Implements the menu search. The typed text, each item's code and each caption are folded the
 * same way. The walk then puts code matches at the front of the list and caption matches at the
 * back.
 */
#include "ui/tabs/main_menu_search.h"

#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/string_list.h"
#include "ui/shell/ui_text.h"

#include <QAction>
#include <QMenu>

QString TMainMenuSearch::FoldText(const QString& Text) {
    return TQzGenelCmp::FUPEng(Text);
}

QString TMainMenuSearch::SearchKey(const QString& BoxText) {
    return FoldText(QString(BoxText).remove(u' '));
}

QString TMainMenuSearch::ItemCode(const QAction* Item) const {
    if (Macros) {
        // An abbreviation listed in Macros under the item's component name wins, and a blank value
        // falls back to the caption initials.
        const QString code = FoldText(Macros->Values(ComponentName(Item)));
        if (!code.trimmed().isEmpty())
            return code;
    }
    QString caption = Item->text();
    // Slashes, hyphens and parentheses count as word breaks, so "Stock/Sale (Daily)" gives "SSD".
    for (QChar c : {u'/', u'-', u'(', u')'})
        caption.replace(c, u' ');
    QString initials;
    for (const QString& word : caption.split(u' '))
        if (!word.isEmpty())
            initials += TQzGenelCmp::QzUpperCase(word.left(1));
    return initials;
}

bool TMainMenuSearch::IsCommand(const QAction* Item) {
    return Item && !Item->isSeparator() && !Item->menu();
}

QList<QAction*> TMainMenuSearch::Search(const QList<QAction*>& Roots, const QString& BoxText) const {
    QList<QAction*> found;
    const QString key = SearchKey(BoxText);
    if (!key.isEmpty())
        Walk(Roots, true, key, found);
    return found;
}

void TMainMenuSearch::Walk(const QList<QAction*>& Items, bool ParentsShown, const QString& Key,
                           QList<QAction*>& Found) const {
    for (QAction* item : Items) {
        const bool shown = ParentsShown && item->isEnabled() && item->isVisible();
        // Prepending keeps every code match ahead of the caption matches, with a later code match
        // placed before an earlier one. The contains check keeps an item that matches both ways
        // from appearing twice.
        auto add = [&](bool top) {
            if (!shown || !IsCommand(item) || Found.contains(item))
                return;
            if (top)
                Found.prepend(item);
            else
                Found.append(item);
        };
        if (UseCodes && FoldText(ItemCode(item)) == Key)
            add(true);
        // Spaces and the '&' mnemonic marker are dropped, so the caption "Stok &Kart" and the box
        // text "stok kart" fold to the same "STOKKART".
        const QString caption = FoldText(item->text().remove(u' ').remove(u'&'));
        if (caption.contains(Key))
            add(false);
        // Sub-menus of a hidden or disabled item are still walked, but with shown false none of
        // their items is added.
        if (item->menu())
            Walk(item->menu()->actions(), shown, Key, Found);
    }
}
