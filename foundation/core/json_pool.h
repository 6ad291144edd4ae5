#pragma once

// The memory of one TJSON tree, owned by its root: node slots of one size from blocks with a free list, child
// lists from a pool resource, the tree's keys (each text once, so that keys compare by address) and the
// parsed texts that values still point into. Counts are plain integers: a tree belongs to one thread.
// When the root lets go of its whole tree nothing is handed back piece by piece; Reset drops it all.

#include <QHashFunctions>
#include <QString>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <unordered_set>
#include <vector>

// One key text of a tree and the number of its uses.
struct TJSONKey {
    QString Text;
    mutable size_t Uses = 0;
};

// A parsed text and the number of values that point into it.
struct TJSONSource {
    QString Text;
    size_t Uses = 0;
};

class TJSONPool : public std::pmr::memory_resource {
public:
    // ASlotSize and ASlotAlign: the node's size and alignment.
    TJSONPool(size_t ASlotSize, size_t ASlotAlign);
    TJSONPool(const TJSONPool&) = delete;
    TJSONPool& operator=(const TJSONPool&) = delete;

    void* NewSlot();
    void FreeSlot(void* Slot);

    // The key of that text with one more use.
    const TJSONKey* UseKey(const QString& Text);
    static void UseKey(const TJSONKey* Key) { ++Key->Uses; }
    void ReleaseKey(const TJSONKey* Key);
    // The key of that text, or null when the tree has none.
    const TJSONKey* FindKey(const QString& Text) const;

    TJSONSource* AddSource(const QString& Text);
    void ReleaseSource(TJSONSource* Source);

    // From now on nothing is handed back until Reset, which drops everything.
    void SetDropping() { FDropping = true; }
    void Reset();

private:
    struct TKeyHash {
        size_t operator()(const TJSONKey& Key) const noexcept { return qHash(Key.Text); }
    };
    struct TKeyEqual {
        bool operator()(const TJSONKey& A, const TJSONKey& B) const noexcept { return A.Text == B.Text; }
    };

    void Grow();
    void* do_allocate(size_t Bytes, size_t Alignment) override;
    void do_deallocate(void* P, size_t Bytes, size_t Alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& Other) const noexcept override {
        return this == &Other;
    }

    std::pmr::unsynchronized_pool_resource FLists;
    std::unordered_set<TJSONKey, TKeyHash, TKeyEqual> FKeys;
    std::vector<std::unique_ptr<TJSONSource>> FSources;
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
    const size_t FSlotSize;
    std::byte* FNext = nullptr;
    std::byte* FLimit = nullptr;
    void* FFree = nullptr;
    size_t FBlockNodes = 64;
    bool FDropping = false;
};
