#include "foundation/core/json_pool.h"

#include <algorithm>

namespace {

constexpr size_t MaxBlockNodes = 16384;

} // namespace

TJSONPool::TJSONPool(size_t ASlotSize, size_t ASlotAlign)
    : FSlotSize((std::max(ASlotSize, sizeof(void*)) + ASlotAlign - 1) / ASlotAlign * ASlotAlign) {}

void* TJSONPool::NewSlot() {
    void* slot = FFree;
    if (slot) {
        FFree = *static_cast<void**>(slot);
        return slot;
    }
    if (FNext == FLimit)
        Grow();
    slot = FNext;
    FNext += FSlotSize;
    return slot;
}

void TJSONPool::FreeSlot(void* Slot) {
    if (FDropping)
        return;
    *static_cast<void**>(Slot) = FFree;
    FFree = Slot;
}

void TJSONPool::Grow() {
    FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(FSlotSize * FBlockNodes));
    FNext = FBlocks.back().get();
    FLimit = FNext + FSlotSize * FBlockNodes;
    FBlockNodes = std::min(FBlockNodes * 2, MaxBlockNodes);
}

const TJSONKey* TJSONPool::UseKey(const QString& Text) {
    const TJSONKey& key = *FKeys.insert(TJSONKey{Text, 0}).first;
    ++key.Uses;
    return &key;
}

void TJSONPool::ReleaseKey(const TJSONKey* Key) {
    if (!Key || FDropping || --Key->Uses > 0)
        return;
    FKeys.erase(FKeys.find(*Key));
}

const TJSONKey* TJSONPool::FindKey(const QString& Text) const {
    const auto it = FKeys.find(TJSONKey{Text, 0});
    return it == FKeys.end() ? nullptr : &*it;
}

TJSONSource* TJSONPool::AddSource(const QString& Text) {
    FSources.push_back(std::make_unique<TJSONSource>(TJSONSource{Text, 0}));
    return FSources.back().get();
}

void TJSONPool::ReleaseSource(TJSONSource* Source) {
    if (!Source || FDropping || --Source->Uses > 0)
        return;
    std::erase_if(FSources, [Source](const auto& s) { return s.get() == Source; });
}

void TJSONPool::Reset() {
    FKeys.clear();
    FSources.clear();
    FLists.release();
    FBlocks.clear();
    FNext = FLimit = nullptr;
    FFree = nullptr;
    FBlockNodes = 64;
    FDropping = false;
}

void* TJSONPool::do_allocate(size_t Bytes, size_t Alignment) {
    return FLists.allocate(Bytes, Alignment);
}

void TJSONPool::do_deallocate(void* P, size_t Bytes, size_t Alignment) {
    if (!FDropping)
        FLists.deallocate(P, Bytes, Alignment);
}
