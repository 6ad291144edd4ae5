#pragma once

#include "platform/event.h"
#include "workbook/core/ansi_string_list.h"
#include "workbook/core/grow_array.h"

#include <QByteArray>
#include <QHash>
#include <cstdint>
#include <memory>
#include <vector>

using TItemGetKeyProc = TEvent<void(void* AItem, QByteArray& Key)>;

// The bucket of a key: CRC-32 over its bytes started from 0x0FFFFFFF, without the final inversion.
uint32_t HashKey(const QByteArray& Key);

// Open-addressing slots of 64-bit items whose high half is their hash, 0 marking an empty slot: the
// items of Slots moved into a table of ASlotCount slots (a power of two), found by linear probing.
void RehashSlots(TGrowArray<uint64_t>& Slots, size_t ASlotCount);

// A quick hash of a few dozen bytes, such as a cell's text, for the open-addressing tables of texts;
// seeded once per process, so that a file cannot choose texts that all land on one slot.
uint32_t HashBytes(const void* Data, size_t Size);

// Items in buckets by the hash of a key the owner gives for each item.
class TCustomHashTable {
public:
    TCustomHashTable(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey = nullptr);
    virtual ~TCustomHashTable() = default;

    virtual void* ItemByKey(const QByteArray& Key);
    virtual void Add(void* Item);
    virtual void Remove(void* Item);
    // Whether the last lookup found its key.
    bool Found() const { return FFound; }
    void Clear();

protected:
    virtual QByteArray GetItemKey(void* Item);
    std::vector<void*>* Bucket(const QByteArray& Key);

    std::vector<std::unique_ptr<std::vector<void*>>> FHBuckets;
    uint32_t FHTableSize;
    TItemGetKeyProc FOnGetKey;
    bool FFound = false;
};

class THashTable : public TCustomHashTable {
public:
    using TCustomHashTable::TCustomHashTable;
};

// A list of items with a hash table of their indexes.
class THashedList : public THashTable {
public:
    THashedList(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey);

    void Add(void* AItem) override;
    void* ItemByKey(const QByteArray& Key) override;
    int IndexByKey(const QByteArray& Key);
    void RemoveItemByKey(const QByteArray& Key);
    // To be called after the key of the item at Index changed from AOldKey.
    void ItemKeyChanged(int Index, const QByteArray& AOldKey);
    int Count() const { return int(FList.size()); }
    void* Items(int Index) const { return FList.at(size_t(Index)); }

protected:
    QByteArray GetItemKey(void* Item) override;

private:
    static void* IndexItem(intptr_t index) { return reinterpret_cast<void*>(index); }
    TItemGetKeyProc FOnItemKey;
    std::vector<void*> FList;
};

// Byte strings with a hash table of their indexes, the string being its own key; a key added twice
// finds its first index. No delete.
class THashedStringList {
public:
    explicit THashedStringList(uint32_t AHTableSize);
    void Clear();
    int Add(const QByteArray& AItem);
    QByteArray ItemByKey(const QByteArray& Key);
    int IndexByKey(const QByteArray& Key) const;
    int Count() const { return FList.Count(); }
    const QByteArray& Strings(int Index) const { return FList.Strings(Index); }

private:
    TAnsiStringList FList;
    QHash<QByteArray, int> FIndexes;
};

// Indexes by a 32-bit key, without allocation per entry, for the hundreds of thousands of cells a sheet
// may hold. Keys that come in rising order with consecutive indexes, as when a sheet is filled or read
// row by row, are kept as a sorted run and found by binary search; the others go to a table with open
// addressing and linear probing, whose scattered writes cost a cache miss each. Every key in the table
// is below the run.
class TIndexMap {
public:
    // The index stored for Key, or -1.
    int Find(uint32_t Key) const { return Count() == 0 || Key > FMaxKey ? -1 : FindStored(Key); }
    // Stores Index for Key unless Key is present already; the index found, or -1 when stored.
    int Insert(uint32_t Key, int Index) {
        if (!FRun.empty() && Key > FMaxKey && Index == FRunStart + int(FRun.size())) { // the run goes on
            FMaxKey = Key;
            FRun.push_back(Key);
            return -1;
        }
        return InsertElsewhere(Key, Index);
    }
    // Whether Key, stored for Index, would simply extend the sorted run: above every key, and for the
    // index after the run's last one.
    bool ExtendsRun(uint32_t Key, int Index) const {
        return !FRun.empty() && Key > FMaxKey && Index == FRunStart + int(FRun.size());
    }
    // Stores a key for which ExtendsRun holds.
    void ExtendRun(uint32_t Key) {
        FMaxKey = Key;
        FRun.push_back(Key);
    }
    // Room for Count keys without growing.
    void Reserve(int Count);
    void Erase(uint32_t Key);
    // Every stored index above Index goes down by one (the list entry at Index was removed).
    void CloseGap(int Index);
    void Clear();
    int Count() const { return FCount + int(FRun.size()); }

private:
    struct TSlot {
        uint32_t Key;
        int32_t Index; // -1: empty
    };
    // A full mix of the key: cell keys are row and column side by side, and simpler hashes pile
    // regular layouts (whole rows, every n-th row) onto few slots.
    size_t Home(uint32_t Key) const {
        Key ^= Key >> 16;
        Key *= 0x85EBCA6Bu;
        Key ^= Key >> 13;
        Key *= 0xC2B2AE35u;
        Key ^= Key >> 16;
        return size_t(Key) & (FSlots.size() - 1);
    }
    size_t Next(size_t Slot) const { return (Slot + 1) & (FSlots.size() - 1); }
    bool InRun(uint32_t Key) const { return !FRun.empty() && Key >= FRun.front(); }
    int FindStored(uint32_t Key) const;
    int InsertElsewhere(uint32_t Key, int Index);
    int TableFind(uint32_t Key) const;
    int TableInsert(uint32_t Key, int Index);
    void ReserveTable(int Count);
    void MoveRunToTable();
    void Rehash(size_t Size);

    std::vector<TSlot> FSlots;
    int FCount = 0; // entries in the table
    TGrowArray<uint32_t> FRun;
    int FRunStart = 0;    // the index of the run's first key
    uint32_t FMaxKey = 0; // at least the largest key stored, while any is
};
