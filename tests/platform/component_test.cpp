/*
 * Checks TComponent ownership. Owned components are listed in creation order, found by name
 * without regard to case, and removed from the owner's list when destroyed. Destroying the owner
 * clears the Owner of those still alive.
 */
#include "platform/component.h"
#include "platform/exception.h"

#include <gtest/gtest.h>

TEST(ComponentTest, KeepsOwnedComponentsInCreationOrderAndFindsThemCaseBlind) {
    TComponent owner;
    TComponent a(&owner), b(&owner);
    a.SetName("Edit1");
    b.SetName("Button1");
    ASSERT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(0), &a);
    EXPECT_EQ(owner.FindComponent("BUTTON1"), &b);
    EXPECT_EQ(owner.FindComponent("missing"), nullptr);
    // "edit1" matches "Edit1" when case is ignored, so a sibling cannot take that name.
    EXPECT_THROW(b.SetName("edit1"), Exception);
}

TEST(ComponentTest, ComponentLeavesItsOwnerWhenItDiesAndOwnedForgetDeadOwner) {
    auto owner = std::make_unique<TComponent>();
    auto survivor = std::make_unique<TComponent>(owner.get());
    {
        TComponent shortLived(owner.get());
        EXPECT_EQ(owner->ComponentCount(), 2);
    }
    EXPECT_EQ(owner->ComponentCount(), 1);
    owner.reset();
    EXPECT_EQ(survivor->Owner(), nullptr);
}
