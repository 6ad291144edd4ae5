/*
 * Implements the two sets of member flag bits and the emptying of an object array.
 */
#include "platform/soap/remotable.h"

TMemberBits::TMemberBits(int ACount) {
    // Up to 64 members fit the two inline words; 65 members give (65+63)/64 = 2 words per set, so
    // 4 on the heap, with set 1 starting at word 2.
    if (ACount > 64) {
        FWordCount = (ACount + 63) / 64;
        FHeap = std::make_unique<uint64_t[]>(size_t(FWordCount) * 2);
    }
}

bool TMemberBits::Test(int ASet, int AIndex) const {
    return (Words(ASet)[AIndex / 64] >> (AIndex % 64)) & 1u;
}

void TMemberBits::Set(int ASet, int AIndex, bool AValue) {
    uint64_t& word = Words(ASet)[AIndex / 64];
    const uint64_t bit = uint64_t(1) << (AIndex % 64);
    word = AValue ? (word | bit) : (word & ~bit);
}

void TObjectArray::Clear() {
    for (auto& slot : FItems) {
        std::unique_ptr<TRemotable> item = std::move(slot); // the slot is nil before the item goes
        item.reset();
    }
    FItems.clear();
}
