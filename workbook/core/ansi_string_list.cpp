/*
 * Byte-string list and stack operations, plus a pointer list worked at its end: stacks push, pop
 * and peek at the vector's back, and popping or peeking an empty one gives an empty string or null
 * rather than failing.
 */
#include "workbook/core/ansi_string_list.h"

#include "workbook/core/xls_strings.h"

#include <algorithm>

int TAnsiStringList::Add(const QByteArray& S) {
    FList.push_back(S);
    return Count();
}

// Out-of-range indexes are ignored.
void TAnsiStringList::Delete(int Index) {
    if (Index >= 0 && Index < Count())
        FList.erase(FList.begin() + Index);
}

int TAnsiStringList::IndexOf(const QByteArray& S) const {
    const auto it = std::find(FList.begin(), FList.end(), S);
    return it == FList.end() ? -1 : int(it - FList.begin());
}

void TAnsiStringList::Sort() {
    // Stable: strings that compare equal keep their order.
    std::stable_sort(FList.begin(), FList.end(), [](const QByteArray& a, const QByteArray& b) {
        return QString::localeAwareCompare(AnsiToWide(a), AnsiToWide(b)) < 0;
    });
}

QByteArray TStringStack::Pop() {
    if (Count() == 0)
        return {};
    QByteArray s = Strings(Count() - 1);
    Delete(Count() - 1);
    return s;
}

QByteArray TStringStack::Peek() const {
    return Count() ? Strings(Count() - 1) : QByteArray();
}

void* TOrderedList::Push(void* AItem) {
    // PushItem is left to the subclass; TStack appends, so Pop returns the last item pushed.
    PushItem(AItem);
    return AItem;
}

void* TOrderedList::Pop() {
    return Count() ? PopItem() : nullptr;
}

void* TOrderedList::Peek() const {
    return Count() ? PeekItem() : nullptr;
}

void* TOrderedList::PopItem() {
    void* item = FList.back();
    FList.pop_back();
    return item;
}

void* TOrderedList::PeekItem() const {
    return FList.back();
}
