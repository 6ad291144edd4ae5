/*
 * Stores the tabs as caption/object pairs and keeps the pinned tabs, whose captions start with
 * PinnedStr, in a block at the front. Pin state lives only in the caption, so PinTab and UnPinTab
 * move a tab to the block's edge, add or strip the prefix, and adjust ActiveTab so it keeps naming
 * the same tab.
 */
#include "ui/tabs/smart_tab_list.h"

#include <algorithm>

int TSmartTabList::Add(const QString& Text, QObject* Object) {
    FTabs.push_back({Text, Object});
    return Count() - 1;
}

void TSmartTabList::Insert(int Index, const QString& Text, QObject* Object) {
    // Out-of-range indexes are clamped, so a large index appends.
    FTabs.insert(FTabs.begin() + std::clamp(Index, 0, Count()), {Text, Object});
}

void TSmartTabList::Delete(int Index) {
    if (InRange(Index))
        FTabs.erase(FTabs.begin() + Index);
}

void TSmartTabList::Move(int From, int To) {
    if (!InRange(From) || !InRange(To) || From == To)
        return;
    TTab tab = FTabs[static_cast<size_t>(From)];
    // To counts positions after the removal, so the moved tab ends up exactly at To.
    FTabs.erase(FTabs.begin() + From);
    FTabs.insert(FTabs.begin() + To, tab);
}

void TSmartTabList::Clear() {
    FTabs.clear();
}

int TSmartTabList::FindTabIndex(const QObject* Object) const {
    for (int i = 0; i < Count(); ++i)
        if (FTabs[static_cast<size_t>(i)].Object == Object)
            return i;
    return -1;
}

bool TSmartTabList::TabPinned(int Index) const {
    return InRange(Index) && !PinnedStr.isEmpty() && Strings(Index).startsWith(PinnedStr);
}

QString TSmartTabList::GetTabName(int Index) const {
    if (!InRange(Index))
        return {};
    return TabPinned(Index) ? Strings(Index).mid(PinnedStr.size()) : Strings(Index);
}

void TSmartTabList::SetTabName(int Index, const QString& Name) {
    if (InRange(Index))
        SetStrings(Index, TabPinned(Index) ? PinnedStr + Name : Name);
}

int TSmartTabList::RecountPinned() {
    PinnedTabs = 0;
    for (int i = 0; i < Count(); ++i)
        if (TabPinned(i))
            ++PinnedTabs;
    return PinnedTabs;
}

int TSmartTabList::InsertKeepingPinnedFirst(int Index, const QString& Text, QObject* Object) {
    Insert(Index, Text, Object);
    RecountPinned();
    // With !a, !b, c: inserting d at 0 gives d, !a, !b, c, and d then moves to 2; inserting !x at
    // 3 moves it to 2, the end of the pinned block.
    int at = Index;
    if (TabPinned(Index) && Index > PinnedTabs - 1)
        at = PinnedTabs - 1;
    else if (!TabPinned(Index) && Index < PinnedTabs)
        at = PinnedTabs;
    Move(Index, at);
    return at;
}

bool TSmartTabList::PinTab(int Index) {
    if (!InRange(Index) || TabPinned(Index))
        return false;
    RecountPinned();
    const int to = std::min(PinnedTabs, Count() - 1);
    const bool wasActive = Index == ActiveTab;
    Move(Index, to);
    SetStrings(to, PinnedStr + Strings(to));
    if (wasActive)
        ActiveTab = to;
    else if (PinnedTabs <= ActiveTab && ActiveTab < Index)
        ActiveTab = std::min(ActiveTab + 1, Count() - 1);
    return true;
}

bool TSmartTabList::UnPinTab(int Index) {
    if (!TabPinned(Index))
        return false;
    RecountPinned();
    // The count is lowered first so that the tab lands just behind the remaining pinned block.
    PinnedTabs = std::max(PinnedTabs - 1, 0);
    const int to = std::min(PinnedTabs, Count() - 1);
    const bool wasActive = Index == ActiveTab;
    Move(Index, to);
    SetStrings(to, Strings(to).mid(PinnedStr.size()));
    if (wasActive)
        ActiveTab = to;
    else if (Index < ActiveTab && ActiveTab <= PinnedTabs && ActiveTab > 0)
        --ActiveTab;
    return true;
}
