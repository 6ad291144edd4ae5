/*
 * Interns byte strings. IndexOf gives each distinct entry a number in first-seen order and appends
 * its bytes to one buffer, recording where each entry starts. Entry n is then the bytes from its
 * start to the next entry's start, or to the buffer's end for the last entry. An open-addressing
 * table of slots maps a hash plus the bytes to that number, and Reserve can size the table ahead
 * of time.
 */
#include "workbook/biff/shared_string_table.h"

#include "workbook/core/hash_table.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

constexpr size_t InitialSSTSlots = 1024;
uint32_t EntryHash(std::string_view AEntry) {
    return HashBytes(AEntry.data(), AEntry.size());
}

} // namespace

// The table is grown before each lookup to stay at most half full. The first call finds no slots
// and makes 1024; with 1024 slots, the 513th entry doubles them to 2048.
uint32_t TSharedStringTable::IndexOf(std::string_view AEntry) {
    // At most half full keeps the probe runs short.
    if (2 * (FFindable + 1) > FSlots.size())
        Rehash(std::max(InitialSSTSlots, 2 * FSlots.size()));
    const uint32_t hash = EntryHash(AEntry);
    const size_t slot = SlotOf(hash, AEntry);
    if (FSlots[slot] != EmptySlot)
        return uint32_t(FSlots[slot]) - 1;
    const auto index = uint32_t(FStarts.size());
    FStarts.push_back(FBytes.Size());
    FBytes.Append(QByteArrayView(AEntry.data(), qsizetype(AEntry.size())));
    // Storing number + 1 keeps an occupied slot from equalling EmptySlot even for entry 0.
    FSlots[slot] = uint64_t(hash) << 32 | (index + 1);
    ++FFindable;
    return index;
}

size_t TSharedStringTable::SlotOf(uint32_t AHash, std::string_view AEntry) const {
    const size_t mask = FSlots.size() - 1;
    const QByteArrayView wanted(AEntry.data(), qsizetype(AEntry.size()));
    // This is linear probing from hash & mask. With 1024 slots, hash 0x12345 starts at slot 837
    // and steps on to 838 and 839, wrapping to 0 after 1023.
    for (size_t slot = AHash & mask;; slot = (slot + 1) & mask) {
        const uint64_t found = FSlots[slot];
        if (found == EmptySlot || (found >> 32 == AHash && Entry(int(uint32_t(found)) - 1) == wanted))
            return slot;
    }
}

void TSharedStringTable::Rehash(size_t ASlotCount) {
    RehashSlots(FSlots, ASlotCount);
}

void TSharedStringTable::Reserve(int ACount, bool AFindable) {
    const size_t count = size_t(std::max(ACount, 0));
    // For 1000 entries, 2 × 1001 = 2002 rounds up to 2048 slots, so IndexOf's half-full test never
    // grows the table before the thousandth entry.
    const size_t wanted = std::bit_ceil(2 * (count + 1));
    if (AFindable && wanted > FSlots.size())
        Rehash(std::max(InitialSSTSlots, wanted));
    FStarts.reserve(count);
}

void TSharedStringTable::Clear() {
    FBytes.Clear();
    FStarts.clear();
    FSlots.clear();
    FFindable = 0;
}
