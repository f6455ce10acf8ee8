#include "platform/display/DisplayObject.hpp"

#include <gtest/gtest.h>

using namespace platform;

// An object whose only owner is its group goes when it removes itself; the call must not touch it
// afterwards (the sanitizer builds catch a use after free here).
TEST(DisplayTree, AnObjectOnlyItsGroupHeldRemovesItselfCleanly) {
    auto group = std::make_shared<Group>();
    DisplayObject* raw = nullptr;
    {
        // No weak reference either: it would keep the object's memory allocated and hide the fault.
        auto child = std::make_shared<DisplayObject>();
        raw = child.get();
        group->insert(std::move(child));
    }
    raw->removeSelf();
    EXPECT_EQ(group->numChildren(), 0u);

    // One that someone else still holds reads as removed.
    auto kept = std::make_shared<DisplayObject>();
    group->insert(kept);
    kept->removeSelf();
    EXPECT_TRUE(kept->removed());
    EXPECT_EQ(kept->parent(), nullptr);
}
