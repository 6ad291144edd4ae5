#pragma once

#include "workbook/core/byte_buffer.h"
#include "workbook/core/grow_array.h"

#include <QByteArrayView>
#include <cstdint>
#include <string_view>
#include <vector>

// Shared-string entries as a file stores them, each kept once, in the order they were first added.
// The entries lie back to back in one block; an open-addressing table of entry numbers finds them.
class TSharedStringTable {
public:
    // The number of the entry with these bytes; a new entry gets the next number.
    uint32_t IndexOf(std::string_view AEntry);
    int Count() const { return int(FStarts.size()); }
    QByteArrayView Entry(int AIndex) const {
        const qsizetype start = FStarts[size_t(AIndex)];
        const qsizetype end =
            size_t(AIndex) + 1 < FStarts.size() ? FStarts[size_t(AIndex) + 1] : FBytes.Size();
        return QByteArrayView(FBytes.Data() + start, end - start);
    }
    // All entries' bytes together.
    qsizetype ByteSize() const { return FBytes.Size(); }
    // Room for ACount entries, findable ones when AFindable, without growing.
    void Reserve(int ACount, bool AFindable = true);
    void Clear();

private:
    // A slot holds an entry's hash in the high half and its number + 1 in the low half: most
    // probes are told apart without a look at the entry.
    static constexpr uint64_t EmptySlot = 0;

    void Rehash(size_t ASlotCount);
    size_t SlotOf(uint32_t AHash, std::string_view AEntry) const;

    TByteBuffer FBytes;
    std::vector<qsizetype> FStarts;
    TGrowArray<uint64_t> FSlots; // a power of two long
    size_t FFindable = 0;        // entries in the slots
};
