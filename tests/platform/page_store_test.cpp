#include "platform/large_block.h"
#include "platform/page_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QZ_TEST_ASAN 1
#endif

namespace {

constexpr size_t MB = size_t(1) << 20;

// Whether any page of [AData, AData + ASize) is still mapped.
bool Mapped(const char* AData, size_t ASize) {
    std::vector<unsigned char> pages(ASize / size_t(sysconf(_SC_PAGESIZE)) + 1);
    return mincore(const_cast<char*>(AData), ASize, pages.data()) == 0 || errno != ENOMEM;
}

// How many of the small pages of [AData, AData + ASize) are in memory.
size_t PagesIn(const char* AData, size_t ASize) {
    std::vector<unsigned char> pages(ASize / size_t(sysconf(_SC_PAGESIZE)) + 1);
    if (mincore(const_cast<char*>(AData), ASize, pages.data()) != 0)
        return 0;
    return size_t(std::count_if(pages.begin(), pages.end(), [](unsigned char AState) { return AState & 1; }));
}

// Each test starts from an empty store with its own budget and leaves the settings as it found them.
class PageStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        TPageStore::SetLargePages(true);
        TPageStore::Trim();
        TPageStore::SetBudget(64 * MB);
    }
    void TearDown() override {
        TPageStore::SetLargePages(FLargePages);
        TPageStore::SetBudget(FBudget);
        TPageStore::Trim();
    }

private:
    const size_t FBudget = TPageStore::Budget();
    const bool FLargePages = TPageStore::LargePages();
};

} // namespace

// Blocks given back are kept up to the budget, the oldest going first; past it a block goes at once.
TEST_F(PageStoreTest, KeepsWithinTheBudgetTheOldestGoingFirst) {
    TPageStore::SetBudget(8 * MB);
    size_t a = 0, b = 0, c = 0, big = 0;
    char* first = TPageStore::Take(4 * MB, a);
    char* second = TPageStore::Take(3 * MB, b);
    char* third = TPageStore::Take(1, c);
    char* huge = TPageStore::Take(9 * MB, big);
    EXPECT_EQ(b, 4 * MB);
    EXPECT_EQ(c, 2 * MB);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % TPageStore::LargePageSize, 0u);
    TPageStore::Give(first, a);
    TPageStore::Give(second, b);
    EXPECT_EQ(TPageStore::Kept(), 8 * MB);
    TPageStore::Give(third, c); // the first goes to make room
    EXPECT_EQ(TPageStore::Kept(), 6 * MB);
    EXPECT_FALSE(Mapped(first, a));
    TPageStore::Give(huge, big); // larger than the budget
    EXPECT_FALSE(Mapped(huge, big));
    EXPECT_EQ(TPageStore::Kept(), 6 * MB);

    size_t again = 0;
    EXPECT_EQ(TPageStore::Take(4 * MB, again), second);
    EXPECT_EQ(TPageStore::Kept(), 2 * MB);
    TPageStore::SetBudget(0); // a smaller budget lets go of what passes it at once
    EXPECT_EQ(TPageStore::Kept(), 0u);
    EXPECT_FALSE(Mapped(third, c));
    TPageStore::Give(second, again);
    EXPECT_FALSE(Mapped(second, again));
}

// A kept block serves requests of at least half its size: a small one does not hold a large block.
TEST_F(PageStoreTest, AKeptBlockServesOnlyUpToTwiceTheSizeAsked) {
    TPageStore::SetBudget(128 * MB);
    size_t capacity = 0;
    char* large = TPageStore::Take(60 * MB, capacity);
    TPageStore::Give(large, capacity);
    struct TCase {
        size_t Asked;
        bool Reused;
    } cases[] = {{2 * MB, false}, {28 * MB, false}, {30 * MB, true}, {60 * MB, true}};
    for (const TCase& test : cases) {
        size_t got = 0;
        bool fresh = false;
        char* block = TPageStore::Take(test.Asked, got, &fresh);
        EXPECT_EQ(block == large, test.Reused) << test.Asked;
        EXPECT_EQ(fresh, !test.Reused) << test.Asked;
        EXPECT_GE(got, test.Asked);
        std::memset(block, 1, test.Asked);
        TPageStore::Give(block, got);
    }
}

// Trim gives every kept block back to the system; switched off, nothing is kept at all.
TEST_F(PageStoreTest, TrimAndTheSwitchGiveEverythingBack) {
    size_t a = 0, b = 0;
    char* first = TPageStore::Take(6 * MB, a);
    char* second = TPageStore::Take(2 * MB, b);
    std::memset(first, 7, a);
    TPageStore::Give(first, a);
    EXPECT_EQ(TPageStore::Kept(), a);
    TPageStore::Trim();
    EXPECT_EQ(TPageStore::Kept(), 0u);
    EXPECT_FALSE(Mapped(first, a));

    TPageStore::SetLargePages(false);
    TPageStore::Give(second, b);
    EXPECT_EQ(TPageStore::Kept(), 0u);
    EXPECT_FALSE(Mapped(second, b));
    // Off, blocks still come whole and aligned.
    TLargeBlock block(3 * MB, TLargeBlock::TFaultIn::Now);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % TPageStore::LargePageSize, 0u);
    std::memset(block.Data(), 3, block.Size());
}

#ifdef QZ_TEST_ASAN
// What the store keeps is poisoned, so that a use after release is reported; taken again, it is not.
TEST_F(PageStoreTest, KeptMemoryIsPoisoned) {
    size_t capacity = 0;
    char* block = TPageStore::Take(2 * MB, capacity);
    EXPECT_FALSE(__asan_address_is_poisoned(block + 100));
    TPageStore::Give(block, capacity);
    EXPECT_TRUE(__asan_address_is_poisoned(block + 100));
    EXPECT_TRUE(__asan_address_is_poisoned(block + capacity - 1));
    EXPECT_EQ(TPageStore::Take(2 * MB, capacity), block);
    EXPECT_FALSE(__asan_address_is_poisoned(block + capacity - 1));
    TPageStore::Give(block, capacity);
}
#endif

// Once a smaller budget or large pages off has been set, nothing is kept against it, whatever other
// threads give back meanwhile.
TEST_F(PageStoreTest, ASettingHoldsOnceSetWhileThreadsGiveBack) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&stop] {
            while (!stop.load()) {
                size_t capacity = 0;
                char* block = TPageStore::Take(4 * MB, capacity);
                TPageStore::Give(block, capacity);
            }
        });
    int overBudget = 0, keptWhileOff = 0;
    for (int round = 0; round < 200; ++round) {
        TPageStore::SetBudget(64 * MB);
        TPageStore::SetLargePages(true);
        std::this_thread::yield();
        TPageStore::SetBudget(2 * MB); // the threads' blocks are larger
        for (int look = 0; look < 20; ++look)
            overBudget += TPageStore::Kept() > 2 * MB;
        TPageStore::SetBudget(64 * MB);
        std::this_thread::yield();
        TPageStore::SetLargePages(false);
        for (int look = 0; look < 20; ++look)
            keptWhileOff += TPageStore::Kept() > 0;
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overBudget, 0);
    EXPECT_EQ(keptWhileOff, 0);
}

// A request whose rounding to large pages would wrap is refused as the system's lack of memory would be,
// and a block asked to grow that far keeps what it holds.
TEST_F(PageStoreTest, ARequestPastWhatAnAddressCountsIsRefused) {
    for (const size_t size : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - TPageStore::LargePageSize,
                              SIZE_MAX - 2 * TPageStore::LargePageSize + 1}) {
        size_t capacity = 0;
        EXPECT_THROW(TPageStore::Take(size, capacity), std::bad_alloc) << size;
        EXPECT_THROW(TPageStore::RoundUp(size), std::bad_alloc) << size;
    }
    EXPECT_EQ(TPageStore::RoundUp(0), TPageStore::LargePageSize);
    EXPECT_EQ(TPageStore::RoundUp(TPageStore::LargePageSize + 1), 2 * TPageStore::LargePageSize);
    TLargeBlock block(MB);
    std::memset(block.Data(), 9, MB);
    EXPECT_THROW(block.Grow(SIZE_MAX - 5), std::bad_alloc);
    EXPECT_EQ(block.Size(), MB);
    EXPECT_EQ(block.Data()[MB - 1], 9);
}

// A block written from its start on is made ready a large page at a time: with large pages off only the
// pages up to what is about to be written come in, also after it grew; with them on, or for a block
// faulted in whole, the whole block is ready.
TEST_F(PageStoreTest, ABlockIsMadeReadyALargePageAtATime) {
    const size_t small = size_t(sysconf(_SC_PAGESIZE));
    TPageStore::SetLargePages(false);
    TLargeBlock block(9 * MB, TLargeBlock::TFaultIn::AsUsed);
    ASSERT_EQ(block.Capacity(), 10 * MB);
    EXPECT_EQ(PagesIn(block.Data(), block.Capacity()), 0u);
    EXPECT_EQ(block.Ready(1), 2 * MB);
    EXPECT_EQ(block.Ready(2 * MB), 2 * MB);
    EXPECT_EQ(block.Ready(5 * MB), 6 * MB);
    EXPECT_EQ(PagesIn(block.Data(), 6 * MB), 6 * MB / small);
    EXPECT_EQ(PagesIn(block.Data() + 6 * MB, 4 * MB), 0u);
    std::memset(block.Data(), 4, 6 * MB);
    block.Grow(19 * MB);
    EXPECT_EQ(block.Ready(7 * MB), 8 * MB);
    EXPECT_EQ(PagesIn(block.Data() + 8 * MB, block.Capacity() - 8 * MB), 0u);
    EXPECT_EQ(block.Ready(SIZE_MAX / 2), block.Capacity());
    EXPECT_EQ(block.Data()[6 * MB - 1], 4);
    EXPECT_EQ(TLargeBlock(3 * MB, TLargeBlock::TFaultIn::Now).Ready(1), 4 * MB);

    TPageStore::SetLargePages(true);
    TLargeBlock on(9 * MB, TLargeBlock::TFaultIn::AsUsed);
    EXPECT_EQ(on.Ready(1), on.Capacity());
    on.Grow(on.Capacity() + 1);
    EXPECT_EQ(on.Ready(1), on.Capacity());
}

// Threads take and give blocks at once: each keeps what it wrote, and the budget holds.
TEST_F(PageStoreTest, ThreadsTakeAndGiveAtOnce) {
    TPageStore::SetBudget(6 * MB);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 40; ++round) {
                TLargeBlock block(size_t(1 + (t + round) % 3) * MB, TLargeBlock::TFaultIn::AsUsed);
                std::memset(block.Data(), t + 1, block.Size());
                block.Grow(block.Size() + 3 * MB);
                for (size_t at = 0; at < block.Size() - 3 * MB; at += 4096)
                    wrong[size_t(t)] += block.Data()[at] != char(t + 1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_LE(TPageStore::Kept(), 6 * MB);
}

// A block is whole and writable, starts on a large page, moves without a copy, and the memory of the
// last one released serves the next instead of being faulted in anew.
TEST_F(PageStoreTest, LargeBlockIsWritableWholeMovesAndIsReusedOnceReleased) {
    const size_t size = (9 << 20) + 3;
    const char* first = nullptr;
    {
        TLargeBlock block(size);
        ASSERT_NE(block.Data(), nullptr);
        EXPECT_EQ(block.Size(), size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % TLargeBlock::LargePageSize, 0u);
        std::memset(block.Data(), 0x5A, size);
        EXPECT_EQ(block.Data()[size - 1], 0x5A);
        first = block.Data();
        TLargeBlock moved = std::move(block);
        EXPECT_EQ(block.Data(), nullptr);
        EXPECT_EQ(block.Size(), 0u);
        EXPECT_EQ(moved.Data(), first);
    }
    TLargeBlock again(size - 100);
    EXPECT_EQ(again.Data(), first);
    TLargeBlock other(size); // the kept one is taken: a mapping of its own
    EXPECT_NE(other.Data(), first);
    std::memset(other.Data(), 1, size);
    EXPECT_EQ(TLargeBlock().Data(), nullptr);
}

// A block faulted in on another thread while it is written from the start: no byte written is lost to
// the pages coming in, and the block moves, grows and goes while the thread may still be at work.
TEST_F(PageStoreTest, LargeBlockFaultedInBehindKeepsWhatIsWrittenMeanwhile) {
    const size_t size = (13 << 20) + 5;
    TLargeBlock block(size, TLargeBlock::TFaultIn::Behind);
    for (size_t at = 0; at < size; at += 4096)
        block.Data()[at] = char(at / 4096 % 251);
    TLargeBlock moved = std::move(block);
    moved.Grow(size + (4 << 20));
    for (size_t at = 0; at < size; at += 4096)
        ASSERT_EQ(moved.Data()[at], char(at / 4096 % 251)) << at;
    moved.Data()[moved.Size() - 1] = 1; // the grown part is writable; its bytes are not promised
    TLargeBlock gone((17 << 20) + 1, TLargeBlock::TFaultIn::Behind); // released at once below
}
