#include "platform/page_store.h"
#include "platform/soap/recycler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct TBlock {
    unsigned char* Data;
    size_t Size;
};

// Fills every block with its own byte, then checks that no block was overwritten by another.
void FillAndCheck(const std::vector<TBlock>& ABlocks) {
    for (size_t i = 0; i < ABlocks.size(); ++i)
        std::memset(ABlocks[i].Data, int(i % 251), ABlocks[i].Size);
    for (size_t i = 0; i < ABlocks.size(); ++i) {
        const unsigned char* data = ABlocks[i].Data;
        ASSERT_TRUE(std::all_of(data, data + ABlocks[i].Size, [i](unsigned char c) { return c == i % 251; }))
            << "block " << i << " overlaps another";
    }
}

} // namespace

// More blocks than the slabs hold (the rest come from the C library), freed on another thread, then taken
// again in other sizes: no block overlaps another and each keeps what was written to it.
TEST(Recycler, BlocksStayApartAcrossSlabsAndThreads) {
    const size_t count = TRecycler::MaxSlabs * TRecycler::SlabSize / TRecycler::MaxBlock + 4096;
    std::vector<TBlock> blocks;
    for (size_t i = 0; i < count; ++i)
        blocks.push_back(
            {static_cast<unsigned char*>(TRecycler::Allocate(TRecycler::MaxBlock)), TRecycler::MaxBlock});
    FillAndCheck(blocks);

    std::thread([&] {
        for (size_t i = 0; i < blocks.size(); i += 2)
            TRecycler::Free(blocks[i].Data, blocks[i].Size);
    }).join();
    std::vector<TBlock> kept;
    for (size_t i = 1; i < blocks.size(); i += 2)
        kept.push_back(blocks[i]);
    for (size_t i = 0; i < count / 2; ++i) {
        const size_t size = 1 + i % TRecycler::MaxBlock;
        kept.push_back({static_cast<unsigned char*>(TRecycler::Allocate(size)), size});
    }
    FillAndCheck(kept);
    for (const TBlock& block : kept)
        TRecycler::Free(block.Data, block.Size);
}

// Freeing every object of a large reply gives its slabs back: the recycler holds nothing after it, and
// the page store keeps no more than its budget. A block freed is poisoned until it is taken again.
TEST(Recycler, FreeingEverythingGivesTheSlabsBack) {
    const size_t heldBefore = TRecycler::Held();
    std::vector<void*> objects;
    for (size_t i = 0; i < 600000; ++i)
        objects.push_back(TRecycler::Allocate(48 + i % 5 * 16));
    EXPECT_GT(TRecycler::Held(), heldBefore + (size_t(16) << 20));
#if defined(__SANITIZE_ADDRESS__)
    TRecycler::Free(objects[1], 48 + 1 * 16);
    EXPECT_TRUE(__asan_address_is_poisoned(objects[1]));
    objects[1] = TRecycler::Allocate(48 + 1 * 16);
    EXPECT_FALSE(__asan_address_is_poisoned(objects[1]));
#endif
    for (size_t i = 0; i < objects.size(); ++i)
        TRecycler::Free(objects[i], 48 + i % 5 * 16);
    EXPECT_EQ(TRecycler::Held(), heldBefore);
    EXPECT_LE(TPageStore::Kept(), TPageStore::Budget());
    TRecycler::Free(TRecycler::Allocate(0), 0); // an empty block is a block of its own
    void* a = TRecycler::Allocate(0);
    void* b = TRecycler::Allocate(0);
    EXPECT_NE(a, b);
    TRecycler::Free(a, 0);
    TRecycler::Free(b, 0);
}

// A slab that goes back takes only its own freed blocks with it: the blocks freed in another slab are
// taken again before anything new is cut.
TEST(Recycler, BlocksFreedElsewhereOutliveASlabGoingBack) {
    constexpr size_t Size = 64;
    const auto slabOf = [](const void* ABlock) {
        return reinterpret_cast<uintptr_t>(ABlock) & ~uintptr_t(TRecycler::SlabSize - 1);
    };
    std::vector<void*> blocks;
    for (size_t i = 0; i < 3 * TRecycler::SlabSize / Size; ++i)
        blocks.push_back(TRecycler::Allocate(Size));
    // Two slabs wholly of these blocks (the first may be shared with earlier tests' leftovers).
    const uintptr_t gone = slabOf(blocks[TRecycler::SlabSize / Size + 1]);
    const uintptr_t other = slabOf(blocks[2 * TRecycler::SlabSize / Size + 1]);
    ASSERT_NE(gone, other);
    std::vector<void*> freedInOther;
    for (void*& block : blocks)
        if (slabOf(block) == other && freedInOther.size() < 100) {
            freedInOther.push_back(block);
            TRecycler::Free(block, Size);
            block = nullptr;
        }
    for (void*& block : blocks)
        if (block && slabOf(block) == gone) {
            TRecycler::Free(block, Size);
            block = nullptr;
        }
    std::vector<void*> again;
    for (size_t i = 0; i < freedInOther.size(); ++i)
        again.push_back(TRecycler::Allocate(Size));
    std::sort(again.begin(), again.end());
    std::sort(freedInOther.begin(), freedInOther.end());
    EXPECT_EQ(again, freedInOther);
    for (void* block : again)
        TRecycler::Free(block, Size);
    for (void* block : blocks)
        if (block)
            TRecycler::Free(block, Size);
}
