#include "platform/slot_pool.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

struct TSlotPoolTestItem {
    uint64_t A, B, C;
};

constexpr TSlotPool::TLayout SlotPoolTestLayout = TSlotPool::LayoutOf(sizeof(TSlotPoolTestItem), 8);

} // namespace

// Slots are the object's size (a word at least, aligned), after a page header that holds the owner.
TEST(SlotPoolTest, LayoutFitsObjectsAfterTheOwner) {
    const struct {
        size_t Size, Align, Slot, Header;
    } cases[] = {{24, 8, 24, 8}, {1, 1, 8, 8}, {12, 4, 16, 8}, {32, 16, 32, 16}, {4000, 8, 4000, 8}};
    for (const auto& c : cases) {
        const TSlotPool::TLayout layout = TSlotPool::LayoutOf(c.Size, c.Align);
        EXPECT_EQ(layout.SlotSize, c.Slot) << c.Size;
        EXPECT_EQ(layout.HeaderSize, c.Header) << c.Size;
        EXPECT_EQ(layout.SlotsPerPage, (TSlotPool::PageSize - c.Header) / c.Slot) << c.Size;
    }
    EXPECT_EQ(TSlotPool::LayoutOf(4096, 8).SlotsPerPage, 0u);
    EXPECT_THROW(TSlotPool(nullptr, TSlotPool::LayoutOf(4096, 8)), std::invalid_argument);
}

// Through every size of block (heap, medium, large): each slot is whole, writable, finds its owner, lies
// where the page list says, and none is handed out twice; a slot given back is the next one taken.
TEST(SlotPoolTest, SlotsFindTheirOwnerAndLieInPageOrderThroughEveryBlockSize) {
    int owner = 0;
    TSlotPool pool(&owner, SlotPoolTestLayout);
    const size_t count = 300000; // about 7 MB: past the medium blocks into large ones
    std::vector<TSlotPoolTestItem*> taken;
    for (size_t i = 0; i < count; ++i) {
        auto* slot = static_cast<TSlotPoolTestItem*>(pool.Take());
        *slot = {i, ~i, i * 3};
        taken.push_back(slot);
    }
    std::set<TSlotPoolTestItem*> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), count);
    ASSERT_EQ(pool.PageCount(),
              (count + SlotPoolTestLayout.SlotsPerPage - 1) / SlotPoolTestLayout.SlotsPerPage);
    int wrong = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t page = i / SlotPoolTestLayout.SlotsPerPage;
        const char* at = pool.Page(page) + SlotPoolTestLayout.HeaderSize +
                         i % SlotPoolTestLayout.SlotsPerPage * SlotPoolTestLayout.SlotSize;
        wrong += at != reinterpret_cast<char*>(taken[i]) || TSlotPool::OwnerOf(taken[i]) != &owner ||
                 taken[i]->A != i || taken[i]->B != ~i || taken[i]->C != i * 3;
    }
    EXPECT_EQ(wrong, 0);

    pool.Give(taken[10]);
    pool.Give(taken[20]);
    EXPECT_EQ(pool.Take(), taken[20]);
    EXPECT_EQ(pool.Take(), taken[10]);
    char *first, *end;
    pool.RoomInPage(first, end); // the page in hand
    EXPECT_EQ(first, reinterpret_cast<char*>(taken.back()) + SlotPoolTestLayout.SlotSize);
    pool.Clear();
    EXPECT_EQ(pool.PageCount(), 0u);
    auto* again = static_cast<TSlotPoolTestItem*>(pool.Take());
    again->A = 1;
    EXPECT_EQ(TSlotPool::OwnerOf(again), &owner);
}

// Objects made by the caller in the page in hand are counted with TakeInPage; a slot given back comes
// first, so no room is offered then.
TEST(SlotPoolTest, RoomInPageIsTheRunOfTheNextSlots) {
    int owner = 0;
    TSlotPool pool(&owner, SlotPoolTestLayout);
    char *first, *end;
    pool.RoomInPage(first, end);
    EXPECT_EQ(first, end); // no page yet
    void* slot = pool.Take();
    pool.RoomInPage(first, end);
    EXPECT_EQ(first, static_cast<char*>(slot) + SlotPoolTestLayout.SlotSize);
    EXPECT_EQ(size_t(end - first), (SlotPoolTestLayout.SlotsPerPage - 1) * SlotPoolTestLayout.SlotSize);
    pool.TakeInPage(3);
    EXPECT_EQ(pool.Take(), first + 3 * SlotPoolTestLayout.SlotSize);
    pool.Give(slot);
    pool.RoomInPage(first, end);
    EXPECT_EQ(first, end);
}

// A reservation makes one block for all the slots asked, whose pages are taken in order (the first only
// when its first slot is taken).
TEST(SlotPoolTest, ReserveMakesOneBlockForTheSlotsAsked) {
    int owner = 0;
    TSlotPool pool(&owner, SlotPoolTestLayout);
    pool.Take();
    const size_t count = 200000; // several large pages: faulted in behind
    pool.Reserve(count);
    EXPECT_EQ(pool.PageCount(), 1u);
    for (size_t i = 0; i < count; ++i)
        std::memset(pool.Take(), 1, SlotPoolTestLayout.SlotSize);
    const size_t pages = (count + SlotPoolTestLayout.SlotsPerPage - 1) / SlotPoolTestLayout.SlotsPerPage;
    ASSERT_EQ(pool.PageCount(), 1 + pages);
    int apart = 0;
    for (size_t page = 2; page <= pages; ++page)
        apart += pool.Page(page) != pool.Page(page - 1) + TSlotPool::PageSize;
    EXPECT_EQ(apart, 0);
}
