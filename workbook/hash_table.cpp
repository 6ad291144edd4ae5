/*
 * Keyed lookup over a fixed number of buckets picked by a CRC of the key bytes. TCustomHashTable
 * keeps opaque item pointers and gets each item's key from a callback. THashedList and
 * THashedStringList keep list indexes cast to pointers instead, so a key is read from the list
 * entry at that index. A hit is reported through FFound, since a stored index of 0 is a null
 * pointer.
 */
#include "workbook/hash_table.h"

#include "platform/exception.h"

#include <algorithm>
#include <array>

namespace {

// Entry n is n run through eight shift rounds, with the constant folded in whenever the bit
// shifted out was 1.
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

uint32_t HashKey(const QByteArray& Key) {
    static const auto table = MakeCrcTable();
    // The running value is returned as is after the last byte, so an empty key hashes to
    // 0x0FFFFFFF.
    uint32_t crc = 0x0FFFFFFF;
    for (char c : Key)
        crc = table[(crc ^ uint8_t(c)) & 0xFF] ^ (crc >> 8);
    return crc;
}

// ---- TCustomHashTable

TCustomHashTable::TCustomHashTable(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey)
    : FHTableSize(AHTableSize) {
    // A size of zero would make every bucket choice a division by zero.
    if (AHTableSize == 0)
        throw Exception(QStringLiteral("Bad hash table size !"));
    FHBuckets.resize(AHTableSize);
    if (AOnItemKey)
        FOnGetKey = AOnItemKey;
}

QByteArray TCustomHashTable::GetItemKey(void* Item) {
    QByteArray key;
    if (FOnGetKey)
        FOnGetKey(Item, key);
    return key;
}

// Null for a bucket that no item has reached yet; Add creates buckets on first use.
std::vector<void*>* TCustomHashTable::Bucket(const QByteArray& Key) {
    return FHBuckets[HashKey(Key) % FHTableSize].get();
}

void TCustomHashTable::Add(void* Item) {
    auto& bucket = FHBuckets[HashKey(GetItemKey(Item)) % FHTableSize];
    if (!bucket)
        bucket = std::make_unique<std::vector<void*>>();
    bucket->push_back(Item);
}

void* TCustomHashTable::ItemByKey(const QByteArray& Key) {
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

// Drops every bucket but keeps the bucket count; the stored pointers are only forgotten.
void TCustomHashTable::Clear() {
    for (auto& bucket : FHBuckets)
        bucket.reset();
}

// ---- THashedList

THashedList::THashedList(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey)
    : THashTable(AHTableSize), FOnItemKey(AOnItemKey) {}

QByteArray THashedList::GetItemKey(void* Item) {
    QByteArray key;
    const auto index = reinterpret_cast<intptr_t>(Item);
    // An index outside the list yields an empty key.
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
    // FFound, not the pointer, tells a hit from a miss, since index 0 comes back as a null
    // pointer.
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
    // Taken out of its bucket before the list shrinks, while the index still names the item its
    // key comes from. Then every stored index above it drops by one, e.g. removing index 2 of 5
    // turns stored 3 and 4 into 2 and 3.
    THashTable::Remove(IndexItem(index));
    FList.erase(FList.begin() + index);
    for (auto& bucket : FHBuckets)
        if (bucket)
            for (void*& stored : *bucket)
                if (reinterpret_cast<intptr_t>(stored) > index)
                    stored = IndexItem(reinterpret_cast<intptr_t>(stored) - 1);
}

void THashedList::ItemKeyChanged(int Index, const QByteArray& AOldKey) {
    // The entry sits in the bucket of the old key, so it is looked for there and then added again
    // under the key the item has now.
    if (auto* bucket = Bucket(AOldKey)) {
        const auto it = std::find(bucket->begin(), bucket->end(), IndexItem(Index));
        if (it != bucket->end())
            bucket->erase(it);
    }
    THashTable::Add(IndexItem(Index));
}

// ---- THashedStringList

THashedStringList::THashedStringList(uint32_t AHTableSize)
    : FHashTable(AHTableSize, [this](void* item, QByteArray& key) {
          key = FList.Strings(int(reinterpret_cast<intptr_t>(item)));
      }) {}

void THashedStringList::Clear() {
    FList.Clear();
    FHashTable.Clear();
}

int THashedStringList::Add(const QByteArray& AItem) {
    // The appended string's index, one below what FList.Add returns.
    const int index = FList.Add(AItem) - 1;
    FHashTable.Add(reinterpret_cast<void*>(intptr_t(index)));
    return index;
}

int THashedStringList::IndexByKey(const QByteArray& Key) {
    void* index = FHashTable.ItemByKey(Key);
    return FHashTable.Found() ? int(reinterpret_cast<intptr_t>(index)) : -1;
}

QByteArray THashedStringList::ItemByKey(const QByteArray& Key) {
    const int index = IndexByKey(Key);
    return index >= 0 ? FList.Strings(index) : QByteArray();
}
