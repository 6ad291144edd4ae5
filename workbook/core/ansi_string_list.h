#pragma once

#include <QByteArray>
#include <vector>

// A list of byte strings.
class TAnsiStringList {
public:
    void Clear() { FList.clear(); }
    int Count() const { return int(FList.size()); }
    const QByteArray& Strings(int Index) const { return FList.at(size_t(Index)); }
    void SetStrings(int Index, const QByteArray& S) { FList.at(size_t(Index)) = S; }
    // Returns the new count.
    int Add(const QByteArray& S);
    void Delete(int Index);
    int IndexOf(const QByteArray& S) const;
    // Locale-aware and case-sensitive, on the text in the library's code page.
    void Sort();

private:
    std::vector<QByteArray> FList;
};

// A last-in-first-out stack of byte strings.
class TStringStack : public TAnsiStringList {
public:
    void Push(const QByteArray& S) { Add(S); }
    QByteArray Pop();
    QByteArray Peek() const;
    bool AtLeast(int ACount) const { return Count() >= ACount; }
};

// A list of untyped pointers worked at its end.
class TOrderedList {
public:
    virtual ~TOrderedList() = default;
    int Count() const { return int(FList.size()); }
    bool AtLeast(int ACount) const { return Count() >= ACount; }
    void* Push(void* AItem);
    void* Pop();
    void* Peek() const;

protected:
    virtual void PushItem(void* AItem) = 0;
    virtual void* PopItem();
    virtual void* PeekItem() const;

    std::vector<void*> FList;
};

class TStack : public TOrderedList {
protected:
    void PushItem(void* AItem) override { FList.push_back(AItem); }
};
