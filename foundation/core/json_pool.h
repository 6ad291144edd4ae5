#pragma once

// The memory of one TJSON tree, owned by its root: node slots from a slot pool (see TSlotPool), the child
// lists made by the parser from large blocks, child lists that grow later from a pool resource; the tree's
// keys (each text once, so that keys compare by address) and the parsed texts that values point into are kept
// here. Counts are plain integers: a tree belongs to one thread. When the root lets go of its whole tree
// nothing is handed back piece by piece; Reset drops it all.

#include "platform/page_store.h"
#include "platform/slot_pool.h"

#include <QHash>
#include <QHashFunctions>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One key text of a tree, the number of its uses and, once written, its written form.
struct TJSONKey {
    QString Text;
    mutable size_t Uses = 0;
    mutable QString Written;
};

// Frees memory from TJSONPool::Allocate by the capacity it gave.
struct TJSONFree {
    size_t Capacity = 0;
    void operator()(void* P) const noexcept;
};

// A parsed text (UTF-16, or the UTF-8 bytes of a file) with the texts decoded from its escapes, and the
// number of values that point into any of them.
struct TJSONSource {
    QString Text;
    std::unique_ptr<char[], TJSONFree> Bytes;
    std::vector<std::unique_ptr<char16_t[]>> Decoded;
    size_t Units = 0; // of the parsed text or bytes
    size_t Uses = 0;
};

class TJSONPool {
public:
    // ASlotSize and ASlotAlign: the node's size and alignment.
    TJSONPool(size_t ASlotSize, size_t ASlotAlign);
    TJSONPool(const TJSONPool&) = delete;
    TJSONPool& operator=(const TJSONPool&) = delete;

    void* NewSlot() { return FSlots.Take(); }
    void FreeSlot(void* Slot) {
        if (!FDropping)
            FSlots.Give(Slot);
    }
    static TJSONPool* OfSlot(const void* Slot) { return static_cast<TJSONPool*>(TSlotPool::OwnerOf(Slot)); }

    // A list of Count child pointers that lives until Reset (the parser's lists, made to measure).
    void** NewFixedList(size_t Count);
    // A list that can be handed back, of at least Count pointers; its capacity in Capacity.
    void** NewList(size_t Count, uint32_t& Capacity);
    void FreeList(void** List, uint32_t Capacity);

    // The key of that text with one more use.
    const TJSONKey* UseKey(const QString& Text);
    static void UseKey(const TJSONKey* Key) { ++Key->Uses; }
    void ReleaseKey(const TJSONKey* Key);
    // The key of that text, or null when the tree has none.
    const TJSONKey* FindKey(const QString& Text) const;

    // A source for a parse of Text or of Count bytes, with one use for the parser.
    TJSONSource* AddSource(const QString& Text);
    TJSONSource* AddSource(std::unique_ptr<char[], TJSONFree> Bytes, size_t Count);
    // Memory of at least that size (Capacity tells how much), not zeroed; a large one from the page store
    // (see TPageStore), as a large document is written once and the faults of small pages would cost
    // more than the parse. Freed by Free, or by TJSONFree{Capacity}.
    static void* Allocate(size_t Bytes, size_t& Capacity);
    static void Free(void* Block, size_t Capacity) noexcept;
    // Room for Count decoded characters of Source, valid until the next call for that source.
    char16_t* DecodeRoom(TJSONSource* Source, size_t Count);
    void Decoded(size_t Count) { FDecodeNext += Count; }
    // Values point into sources: a use is counted by the value's first character.
    static void UseSource(TJSONSource* Source) { ++Source->Uses; }
    void ReleaseSource(TJSONSource* Source);
    // Code units of the parsed texts still in use: about the length of the tree's text form.
    size_t SourceUnits() const;
    void ReleaseSourceOf(const void* Chars);

    // Key to first position of a larger object, kept apart from its node as few objects need one.
    QHash<const TJSONKey*, int>& NewIndex(const void* Node) { return FIndexes[Node]; }
    QHash<const TJSONKey*, int>* IndexOf(const void* Node);
    void DropIndex(const void* Node) { FIndexes.erase(Node); }

    // Values that own a text of their own: when there are none, a whole tree can go without a walk.
    void OwnedAdded() { ++FOwned; }
    void OwnedRemoved() { --FOwned; }
    size_t Owned() const { return FOwned; }

    // From now on nothing is handed back until Reset, which drops everything.
    void SetDropping() { FDropping = true; }
    bool Dropping() const { return FDropping; }
    void Reset();

private:
    struct TKeyHash {
        size_t operator()(const TJSONKey& Key) const noexcept { return qHash(Key.Text); }
    };
    struct TKeyEqual {
        bool operator()(const TJSONKey& A, const TJSONKey& B) const noexcept { return A.Text == B.Text; }
    };
    // Where a source's characters lie, for finding the source of a value.
    struct TRange {
        const char* Begin;
        const char* End;
        TJSONSource* Source;
    };
    // Blocks of growing size, from which fixed lists are cut.
    struct TArena {
        std::byte* Next = nullptr;
        std::byte* Limit = nullptr;
        size_t BlockSize = 0;
    };

    std::byte* Cut(TArena& Arena, size_t Bytes, size_t First);
    void AddRange(const void* Begin, size_t Bytes, TJSONSource* Source);

    std::pmr::unsynchronized_pool_resource FLists;
    std::unordered_set<TJSONKey, TKeyHash, TKeyEqual> FKeys;
    std::vector<std::unique_ptr<TJSONSource>> FSources;
    std::vector<TRange> FRanges; // by address
    std::unordered_map<const void*, QHash<const TJSONKey*, int>> FIndexes;
    std::vector<std::unique_ptr<std::byte[], TJSONFree>> FBlocks;
    TSlotPool FSlots;
    TArena FFixed;
    char16_t* FDecodeNext = nullptr;
    char16_t* FDecodeLimit = nullptr;
    TJSONSource* FDecodeSource = nullptr;
    size_t FDecodeChunk = 0;
    size_t FOwned = 0;
    bool FDropping = false;
};
