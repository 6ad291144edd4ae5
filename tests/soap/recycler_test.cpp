#include "platform/soap/recycler.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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
