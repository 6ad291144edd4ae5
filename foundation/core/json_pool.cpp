/*
 * Serves as the memory of one JSON tree. Fixed child lists are cut from blocks that double in
 * size, growable lists come from a pool resource, and keys are interned with use counts. Parsed
 * texts are registered as sources, and their address ranges are kept sorted so that
 * ReleaseSourceOf can find a value's source from a pointer. Once SetDropping is called, the
 * release calls do nothing and Reset frees everything at once.
 */
#include "foundation/core/json_pool.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

constexpr size_t FirstFixedBlock = 1024;
constexpr size_t LargePageSize = TPageStore::LargePageSize;
constexpr size_t LargestBlock = 2 * LargePageSize;
constexpr size_t FirstDecodeChunk = 256; // characters

} // namespace

TJSONPool::TJSONPool(size_t ASlotSize, size_t ASlotAlign)
    : FSlots(this, TSlotPool::LayoutOf(ASlotSize, ASlotAlign)) {}

// Requests of at least LargePageSize go to the page store, which sets Capacity. Smaller ones use
// malloc and take the exact size as their capacity, so Free picks the same path by comparing
// Capacity with LargePageSize. A zero-byte request still mallocs one byte, so a null return means
// only failure.
void* TJSONPool::Allocate(size_t Bytes, size_t& Capacity) {
    if (Bytes >= LargePageSize)
        return TPageStore::Take(Bytes, Capacity);
    void* block = std::malloc(std::max<size_t>(Bytes, 1));
    if (!block)
        throw std::bad_alloc();
    Capacity = Bytes;
    return block;
}

void TJSONPool::Free(void* Block, size_t Capacity) noexcept {
    if (Capacity >= LargePageSize)
        TPageStore::Give(static_cast<char*>(Block), Capacity);
    else
        std::free(Block);
}

void TJSONFree::operator()(void* P) const noexcept {
    TJSONPool::Free(P, Capacity);
}

// When the current block has too little left, the rest of it is abandoned and a new block starts.
// Its size doubles with each block up to LargestBlock but is never below Bytes. Example with First
// 1024: two cuts of 800 bytes make a 1024-byte block, then a 2048-byte one.
std::byte* TJSONPool::Cut(TArena& Arena, size_t Bytes, size_t First) {
    if (size_t(Arena.Limit - Arena.Next) < Bytes) {
        Arena.BlockSize = Arena.BlockSize ? std::min(Arena.BlockSize * 2, LargestBlock) : First;
        const size_t size = std::max(Arena.BlockSize, Bytes);
        // Reserving first makes a failed growth throw before the block exists, so emplace_back
        // cannot fail while holding an unowned block.
        FBlocks.reserve(FBlocks.size() + 1);
        size_t capacity = 0;
        auto* block = static_cast<std::byte*>(Allocate(size, capacity));
        FBlocks.emplace_back(block, TJSONFree{capacity});
        Arena.Next = block;
        Arena.Limit = block + capacity;
    }
    std::byte* cut = Arena.Next;
    Arena.Next += Bytes;
    return cut;
}

void** TJSONPool::NewFixedList(size_t Count) {
    return reinterpret_cast<void**>(Cut(FFixed, Count * sizeof(void*), FirstFixedBlock));
}

// Capacity is Count rounded up to a power of two, at least 4: Count 5 gives 8 and Count 0 gives 4.
// FreeList must get back that same capacity.
void** TJSONPool::NewList(size_t Count, uint32_t& Capacity) {
    Capacity = uint32_t(std::bit_ceil(std::max<size_t>(Count, 4)));
    return static_cast<void**>(FLists.allocate(Capacity * sizeof(void*), alignof(void*)));
}

void TJSONPool::FreeList(void** List, uint32_t Capacity) {
    if (!FDropping)
        FLists.deallocate(List, Capacity * sizeof(void*), alignof(void*));
}

// Finds the key of equal text or inserts one with no uses. Uses is mutable, so a set element can
// be counted without touching its hash. Elements of an unordered_set keep their address across
// rehashing.
const TJSONKey* TJSONPool::UseKey(const QString& Text) {
    const TJSONKey& key = *FKeys.insert(TJSONKey{Text, 0, QString()}).first;
    ++key.Uses;
    return &key;
}

void TJSONPool::ReleaseKey(const TJSONKey* Key) {
    if (!Key || FDropping || --Key->Uses > 0)
        return;
    FKeys.erase(FKeys.find(*Key));
}

const TJSONKey* TJSONPool::FindKey(const QString& Text) const {
    const auto it = FKeys.find(TJSONKey{Text, 0, QString()});
    return it == FKeys.end() ? nullptr : &*it;
}

void TJSONPool::AddRange(const void* Begin, size_t Bytes, TJSONSource* Source) {
    const TRange range{static_cast<const char*>(Begin), static_cast<const char*>(Begin) + Bytes, Source};
    FRanges.insert(std::upper_bound(FRanges.begin(), FRanges.end(), range,
                                    [](const TRange& A, const TRange& B) { return A.Begin < B.Begin; }),
                   range);
}

TJSONSource* TJSONPool::AddSource(const QString& Text) {
    FSources.push_back(std::make_unique<TJSONSource>());
    TJSONSource* source = FSources.back().get();
    source->Text = Text;
    source->Units = size_t(Text.size());
    source->Uses = 1;
    if (!Text.isEmpty())
        AddRange(source->Text.constData(), size_t(Text.size()) * sizeof(QChar), source);
    return source;
}

TJSONSource* TJSONPool::AddSource(std::unique_ptr<char[], TJSONFree> Bytes, size_t Count) {
    FSources.push_back(std::make_unique<TJSONSource>());
    TJSONSource* source = FSources.back().get();
    source->Bytes = std::move(Bytes);
    source->Units = Count;
    source->Uses = 1;
    if (Count)
        AddRange(source->Bytes.get(), Count, source);
    return source;
}

// Room comes from the current chunk while the same source is decoded and Count fits. Otherwise a
// new chunk is added to the source: 256 characters for another source, doubling for the same one
// up to half of LargestBlock, and never below Count. Each chunk gets a range, so decoded values
// find their source.
char16_t* TJSONPool::DecodeRoom(TJSONSource* Source, size_t Count) {
    if (Source != FDecodeSource || size_t(FDecodeLimit - FDecodeNext) < Count) {
        FDecodeChunk =
            Source != FDecodeSource ? FirstDecodeChunk : std::min(FDecodeChunk * 2, LargestBlock / 2);
        const size_t size = std::max(Count, FDecodeChunk);
        Source->Decoded.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        FDecodeSource = Source;
        FDecodeNext = Source->Decoded.back().get();
        FDecodeLimit = FDecodeNext + size;
        AddRange(FDecodeNext, size * sizeof(char16_t), Source);
    }
    return FDecodeNext;
}

// Removes the source's ranges before the source itself. Clearing the decode state stops DecodeRoom
// from writing into a freed chunk.
void TJSONPool::ReleaseSource(TJSONSource* Source) {
    if (FDropping || --Source->Uses > 0)
        return;
    std::erase_if(FRanges, [Source](const TRange& r) { return r.Source == Source; });
    if (FDecodeSource == Source) {
        FDecodeSource = nullptr;
        FDecodeNext = FDecodeLimit = nullptr;
    }
    std::erase_if(FSources, [Source](const auto& s) { return s.get() == Source; });
}

size_t TJSONPool::SourceUnits() const {
    size_t units = 0;
    for (const auto& source : FSources)
        units += source->Units;
    return units;
}

// Takes the last range starting at or before the pointer; the pointer belongs to it only if it
// lies before that range's End.
void TJSONPool::ReleaseSourceOf(const void* Chars) {
    if (FDropping)
        return;
    const char* p = static_cast<const char*>(Chars);
    auto it = std::upper_bound(FRanges.begin(), FRanges.end(), p,
                               [](const char* P, const TRange& R) { return P < R.Begin; });
    if (it != FRanges.begin() && p < (--it)->End)
        ReleaseSource(it->Source);
}

QHash<const TJSONKey*, int>* TJSONPool::IndexOf(const void* Node) {
    const auto it = FIndexes.find(Node);
    return it == FIndexes.end() ? nullptr : &it->second;
}

void TJSONPool::Reset() {
    FKeys.clear();
    FRanges.clear();
    FSources.clear();
    FIndexes.clear();
    FLists.release();
    FBlocks.clear();
    FSlots.Clear();
    FFixed = TArena();
    FDecodeSource = nullptr;
    FDecodeNext = FDecodeLimit = nullptr;
    FOwned = 0;
    FDropping = false;
}
