/*
 * Hashing and keyed lookup. HashKey picks the buckets of TCustomHashTable and THashedList, which
 * chain item pointers per bucket and ask a callback for each item's key; THashedList stores list
 * indices in place of items. THashedStringList maps strings to their first index. HashBytes is a
 * seeded multiply-fold hash, and RehashSlots and TIndexMap probe linearly. TIndexMap keeps keys
 * added in rising order at consecutive indices in a sorted run, and spreads them into its slots
 * only when an insert, erase or gap breaks that pattern.
 */
#include "workbook/core/hash_table.h"

#include "platform/exception.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

} // namespace

// Table-driven CRC of the key bytes, one lookup per byte, with the table built on the first call.
// Every empty key returns the start value, so all empty keys share one bucket.
uint32_t HashKey(const QByteArray& Key) {
    static const auto table = MakeCrcTable();
    uint32_t crc = 0x0FFFFFFF;
    for (char c : Key)
        crc = table[(crc ^ uint8_t(c)) & 0xFF] ^ (crc >> 8);
    return crc;
}

namespace {

// A 64 x 64 -> 128-bit multiply folded to 64 bits (as in wyhash).
uint64_t Fold(uint64_t A, uint64_t B) {
    const unsigned __int128 product = static_cast<unsigned __int128>(A) * B;
    return uint64_t(product) ^ uint64_t(product >> 64);
}

// One random odd seed per process, made on first use, so HashBytes values compare only within one
// run.
uint64_t ProcessSeed() {
    static const uint64_t seed = QRandomGenerator::system()->generate64() | 1;
    return seed;
}

} // namespace

// Sixteen bytes a step, each one multiply folded.
void RehashSlots(TGrowArray<uint64_t>& Slots, size_t ASlotCount) {
    // Every nonzero item is placed again into a zeroed table. ASlotCount must be a power of two
    // for the mask, and larger than the item count, or the probe loop finds no free slot. Example:
    // with 8 slots, an item whose high word is 13 homes at 13 & 7 = 5.
    TGrowArray<uint64_t> old = std::move(Slots);
    Slots = TGrowArray<uint64_t>();
    Slots.assign_zeroed(ASlotCount);
    const size_t mask = ASlotCount - 1;
    for (const uint64_t item : old) {
        if (item == 0)
            continue;
        size_t slot = (item >> 32) & mask;
        while (Slots[slot] != 0)
            slot = (slot + 1) & mask;
        Slots[slot] = item;
    }
}

uint32_t HashBytes(const void* Data, size_t Size) {
    constexpr uint64_t K1 = 0xA0761D6478BD642Fu, K2 = 0xE7037ED1A0B428DBu;
    const auto* bytes = static_cast<const unsigned char*>(Data);
    const auto load64 = [](const unsigned char* p) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    };
    // The loop takes sixteen bytes a step while more than sixteen remain, leaving a tail of one to
    // sixteen bytes (zero only for empty input). Example: 40 bytes take two steps and leave 8.
    uint64_t hash = ProcessSeed() ^ (Size * 0x9E3779B97F4A7C15u);
    for (; Size > 16; Size -= 16, bytes += 16)
        hash = Fold(load64(bytes) ^ K1, load64(bytes + 8) ^ hash);
    // The last one to sixteen bytes in overlapping loads rather than a copy of variable length.
    uint64_t a = 0, b = 0;
    // Example: a 12-byte tail loads bytes 0-7 into a and bytes 4-11 into b; a 3-byte tail packs
    // bytes 0, 1 and 2 into a. The length in the top byte of a tells overlapping tails apart.
    if (Size >= 8) {
        a = load64(bytes);
        b = load64(bytes + Size - 8);
    } else if (Size >= 4) {
        uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + Size - 4, 4);
        a = first;
        b = last;
    } else if (Size > 0) {
        a = bytes[0] | uint32_t(bytes[Size / 2]) << 8 | uint32_t(bytes[Size - 1]) << 16;
    }
    hash = Fold(a ^ K1 ^ (uint64_t(Size) << 56), b ^ hash ^ K2);
    hash = Fold(hash ^ K1, hash ^ K2);
    return uint32_t(hash ^ (hash >> 32));
}

// ---- TCustomHashTable

TCustomHashTable::TCustomHashTable(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey)
    : FHTableSize(AHTableSize) {
    // A zero size would make every bucket index a division by zero.
    if (AHTableSize == 0)
        throw Exception(QStringLiteral("Bad hash table size !"));
    if (AOnItemKey)
        FOnGetKey = AOnItemKey;
}

QByteArray TCustomHashTable::GetItemKey(void* Item) {
    QByteArray key;
    if (FOnGetKey)
        FOnGetKey(Item, key);
    return key;
}

std::vector<void*>* TCustomHashTable::Bucket(const QByteArray& Key) {
    return FHBuckets.empty() ? nullptr : FHBuckets[HashKey(Key) % FHTableSize].get();
}

void TCustomHashTable::Add(void* Item) {
    // The buckets come with the first item: a table that stays empty, like the comments of most
    // sheets, costs nothing.
    if (FHBuckets.empty())
        FHBuckets.resize(FHTableSize);
    // The key is read from the item now. If it changes later, Remove and lookups by the new key
    // miss the item. An item added twice is stored twice.
    auto& bucket = FHBuckets[HashKey(GetItemKey(Item)) % FHTableSize];
    if (!bucket)
        bucket = std::make_unique<std::vector<void*>>();
    bucket->push_back(Item);
}

void* TCustomHashTable::ItemByKey(const QByteArray& Key) {
    // FFound tells a found null item from a miss. THashedList needs this because its index 0 is
    // stored as a null pointer. Among equal keys, the first one in the bucket wins.
    FFound = false;
    if (auto* bucket = Bucket(Key))
        for (void* item : *bucket)
            if (GetItemKey(item) == Key) {
                FFound = true;
                return item;
            }
    return nullptr;
}

void TCustomHashTable::Remove(void* Item) {
    if (auto* bucket = Bucket(GetItemKey(Item))) {
        const auto it = std::find(bucket->begin(), bucket->end(), Item);
        if (it != bucket->end())
            bucket->erase(it);
    }
}

// Frees the bucket array itself; the next Add allocates it again.
void TCustomHashTable::Clear() {
    FHBuckets.clear();
    FHBuckets.shrink_to_fit();
}

// ---- THashedList

THashedList::THashedList(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey)
    : THashTable(AHTableSize), FOnItemKey(AOnItemKey) {}

// The stored items are indices into FList. A key is read from the list item at that index; an
// out-of-range index or a missing callback gives an empty key.
QByteArray THashedList::GetItemKey(void* Item) {
    QByteArray key;
    const auto index = reinterpret_cast<intptr_t>(Item);
    if (FOnItemKey && index >= 0 && index < intptr_t(FList.size()))
        FOnItemKey(FList[size_t(index)], key);
    return key;
}

void THashedList::Add(void* AItem) {
    FList.push_back(AItem);
    THashTable::Add(IndexItem(intptr_t(FList.size()) - 1));
}

int THashedList::IndexByKey(const QByteArray& Key) {
    void* index = THashTable::ItemByKey(Key);
    return FFound ? int(reinterpret_cast<intptr_t>(index)) : -1;
}

void* THashedList::ItemByKey(const QByteArray& Key) {
    const int index = IndexByKey(Key);
    return index >= 0 ? FList[size_t(index)] : nullptr;
}

void THashedList::RemoveItemByKey(const QByteArray& Key) {
    const int index = IndexByKey(Key);
    if (index < 0)
        return;
    // The entry is removed before the erase, while FList still holds the item its key is read
    // from. Afterwards every stored index above it is lowered: removing index 2 of 5 turns 3 and 4
    // into 2 and 3.
    THashTable::Remove(IndexItem(index));
    FList.erase(FList.begin() + index);
    for (auto& bucket : FHBuckets)
        if (bucket)
            for (void*& stored : *bucket)
                if (reinterpret_cast<intptr_t>(stored) > index)
                    stored = IndexItem(reinterpret_cast<intptr_t>(stored) - 1);
}

void THashedList::ItemKeyChanged(int Index, const QByteArray& AOldKey) {
    // Call this after the item at Index has taken its new key. The entry is found in the old key's
    // bucket, then re-added under the item's current key.
    if (auto* bucket = Bucket(AOldKey)) {
        const auto it = std::find(bucket->begin(), bucket->end(), IndexItem(Index));
        if (it != bucket->end())
            bucket->erase(it);
    }
    THashTable::Add(IndexItem(Index));
}

// ---- THashedStringList

THashedStringList::THashedStringList(uint32_t AHTableSize) {
    if (AHTableSize == 0)
        throw Exception(QStringLiteral("Bad hash table size !"));
}

void THashedStringList::Clear() {
    FList.Clear();
    FIndexes.clear();
}

int THashedStringList::Add(const QByteArray& AItem) {
    // FList.Add returns the new count, so the index is one less. A duplicate string is stored
    // again, but FIndexes keeps its first index.
    const int index = FList.Add(AItem) - 1;
    if (!FIndexes.contains(AItem))
        FIndexes.insert(AItem, index);
    return index;
}

int THashedStringList::IndexByKey(const QByteArray& Key) const {
    const auto it = FIndexes.constFind(Key);
    return it == FIndexes.constEnd() ? -1 : *it;
}

QByteArray THashedStringList::ItemByKey(const QByteArray& Key) {
    const int index = IndexByKey(Key);
    return index >= 0 ? FList.Strings(index) : QByteArray();
}

// ---- TIndexMap

int TIndexMap::FindStored(uint32_t Key) const {
    // A run key's index is the run start plus its position: a run [4, 7, 9] starting at 10 gives
    // key 9 the index 12.
    if (!InRun(Key))
        return TableFind(Key);
    const auto it = std::lower_bound(FRun.begin(), FRun.end(), Key);
    return it != FRun.end() && *it == Key ? FRunStart + int(it - FRun.begin()) : -1;
}

int TIndexMap::InsertElsewhere(uint32_t Key, int Index) {
    // A key above all earlier keys extends the run when its index follows the run's last index.
    // Otherwise the run is flushed to the table first. Example: with run [5, 9] at indices 0-1,
    // key 12 at index 2 joins; at index 5 it flushes. Returns -1 for a new key, else the stored
    // index.
    if (Count() == 0 || Key > FMaxKey) {
        FMaxKey = Key;
        if (FRun.empty())
            FRunStart = Index;
        if (Index == FRunStart + int(FRun.size())) {
            FRun.push_back(Key);
            return -1;
        }
        MoveRunToTable();
        return TableInsert(Key, Index);
    }
    const int found = Find(Key);
    if (found >= 0)
        return found;
    if (InRun(Key))
        MoveRunToTable(); // the key would fall inside the run
    return TableInsert(Key, Index);
}

void TIndexMap::Reserve(int Count) {
    FRun.reserve(size_t(Count));
}

void TIndexMap::Erase(uint32_t Key) {
    // The run's indices are only implied by its start, so the run is flushed before any entry
    // leaves.
    MoveRunToTable();
    if (FSlots.empty())
        return;
    size_t hole = Home(Key);
    while (FSlots[hole].Index >= 0 && FSlots[hole].Key != Key)
        hole = Next(hole);
    if (FSlots[hole].Index < 0)
        return;
    // Backward-shift deletion: move later entries of the probe run into the hole, keeping every entry
    // reachable from its home slot without tombstones.
    for (size_t slot = Next(hole); FSlots[slot].Index >= 0; slot = Next(slot)) {
        const size_t home = Home(FSlots[slot].Key);
        // An entry stays if its home lies cyclically in (hole, slot], where probing still reaches
        // it; otherwise it moves back. Example: with hole 3, an entry at 4 homed at 3 moves to 3;
        // then an entry at 5 homed at 5 stays.
        const bool between = hole <= slot ? (home > hole && home <= slot) : (home > hole || home <= slot);
        if (between)
            continue;
        FSlots[hole] = FSlots[slot];
        hole = slot;
    }
    FSlots[hole].Index = -1;
    --FCount;
}

void TIndexMap::CloseGap(int Index) {
    // Lowers every stored index above Index; the run is flushed first, since its indices are
    // implied.
    MoveRunToTable();
    for (TSlot& s : FSlots)
        if (s.Index > Index)
            --s.Index;
}

void TIndexMap::Clear() {
    FSlots.clear();
    FCount = 0;
    FRun.clear();
    FRunStart = 0;
    FMaxKey = 0;
}

int TIndexMap::TableFind(uint32_t Key) const {
    if (FSlots.empty())
        return -1;
    for (size_t slot = Home(Key);; slot = Next(slot)) {
        const TSlot& s = FSlots[slot];
        if (s.Index < 0)
            return -1;
        if (s.Key == Key)
            return s.Index;
    }
}

// Example: 16 slots take 8 entries, and a ninth doubles them to 32. A key already present keeps
// its stored index, which is returned.
int TIndexMap::TableInsert(uint32_t Key, int Index) {
    // At most half full, so that probes stay short.
    if (size_t(FCount + 1) * 2 > FSlots.size())
        Rehash(FSlots.empty() ? 16 : FSlots.size() * 2);
    size_t slot = Home(Key);
    for (; FSlots[slot].Index >= 0; slot = Next(slot))
        if (FSlots[slot].Key == Key)
            return FSlots[slot].Index;
    FSlots[slot] = {Key, Index};
    ++FCount;
    return -1;
}

void TIndexMap::ReserveTable(int Count) {
    // Sizes stay powers of two: 100 entries need 200 slots, rounded up to 256.
    if (size_t(Count) * 2 > FSlots.size())
        Rehash(std::bit_ceil(size_t(Count) * 2));
}

void TIndexMap::MoveRunToTable() {
    if (FRun.empty())
        return;
    ReserveTable(FCount + int(FRun.size()));
    // The slots are scattered: ask for them a few keys ahead, so that the misses overlap.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < FRun.size(); ++i) {
        if (i + ahead < FRun.size())
            __builtin_prefetch(&FSlots[Home(FRun[i + ahead])]);
        TableInsert(FRun[i], FRunStart + int(i));
    }
    FRun.clear();
}

void TIndexMap::Rehash(size_t Size) {
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(Size, TSlot{0, -1});
    FCount = 0;
    for (const TSlot& s : old)
        if (s.Index >= 0)
            TableInsert(s.Key, s.Index);
}
