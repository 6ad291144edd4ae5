#pragma once

#include <QObject>
#include <QString>
#include <vector>

// The tabs of the smart tab bar: one caption string per tab with its object (usually a form, may be
// null). A tab is pinned when its string starts with PinnedStr; pinned tabs are kept in front. The
// list knows nothing of widgets or geometry: the bar lays it out and paints it.
class TSmartTabList {
public:
    QString PinnedStr = QStringLiteral("!");
    // The active tab; -1 only while the list is empty after a delete.
    int ActiveTab = 0;
    // The number of pinned tabs as last recounted (the layout recounts before each use).
    int PinnedTabs = 0;

    int Count() const { return static_cast<int>(FTabs.size()); }
    bool InRange(int Index) const { return Index >= 0 && Index < Count(); }
    const QString& Strings(int Index) const { return FTabs.at(static_cast<size_t>(Index)).Text; }
    void SetStrings(int Index, const QString& Value) { FTabs.at(static_cast<size_t>(Index)).Text = Value; }
    QObject* Objects(int Index) const { return FTabs.at(static_cast<size_t>(Index)).Object; }

    int Add(const QString& Text, QObject* Object);
    void Insert(int Index, const QString& Text, QObject* Object);
    void Delete(int Index);
    void Move(int From, int To);
    void Clear();
    int FindTabIndex(const QObject* Object) const;

    bool TabPinned(int Index) const;
    // The text without the pin prefix; "" outside the range.
    QString GetTabName(int Index) const;
    // Stores the name, with the prefix put back for a pinned tab.
    void SetTabName(int Index, const QString& Name);
    int RecountPinned();

    // Inserts at Index and keeps the pinned block in front; returns where the tab ended up.
    int InsertKeepingPinnedFirst(int Index, const QString& Text, QObject* Object);
    // Pins an unpinned tab (it joins the end of the pinned block); the active index follows.
    bool PinTab(int Index);
    // Unpins a pinned tab (it goes just behind the pinned block); the active index follows.
    bool UnPinTab(int Index);

private:
    struct TTab {
        QString Text;
        QObject* Object = nullptr;
    };
    std::vector<TTab> FTabs;
};
