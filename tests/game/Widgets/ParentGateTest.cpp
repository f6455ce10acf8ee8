/*
 * Checks the gate's sum and its one-answer rule without any scene around it. open() sets a new
 * question, the first press() or cancel() settles it, and from then on further calls return false
 * and leave success() as it was until the next open().
 */
#include "Widgets/ParentGate.hpp"

#include "platform/core/Random.hpp"

#include <gtest/gtest.h>
#include <set>

namespace game {

TEST(ParentGate, QuestionsCoverTheRangesAndAreOnePlusOneOnTestDevices) {
    // The fixed seed makes the 500 draws repeatable, so the exact set comparisons below cannot
    // fail by chance.
    platform::random().seed(7);
    std::set<int> as, bs;
    ParentGate gate;
    for (int i = 0; i < 500; ++i) {
        gate.open(false);
        as.insert(gate.a());
        bs.insert(gate.b());
        EXPECT_EQ(gate.question(), std::to_string(gate.a()) + " + " + std::to_string(gate.b()) + " = ?");
    }
    EXPECT_EQ(as, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(bs, (std::set<int>{1, 2, 3, 4}));
    for (int i = 0; i < 20; ++i) {
        gate.open(true);
        EXPECT_EQ(gate.question(), "1 + 1 = ?");
    }
}

TEST(ParentGate, OneAttemptOnly) {
    ParentGate gate;
    gate.open(true);
    EXPECT_TRUE(gate.press(2));
    EXPECT_TRUE(gate.success());
    EXPECT_FALSE(gate.press(3)) << "a second touch does nothing";
    EXPECT_TRUE(gate.success());
    EXPECT_FALSE(gate.cancel()) << "the time limit after an answer does nothing";

    // press() returns true when the touch counted, not when it was right; kClose counts as a wrong
    // answer too.
    for (int wrong : {1, 3, 9, ParentGate::kClose}) {
        gate.open(true);
        EXPECT_TRUE(gate.press(wrong));
        EXPECT_FALSE(gate.success()) << wrong;
        EXPECT_FALSE(gate.press(2)) << "no second chance";
        EXPECT_FALSE(gate.success());
    }
    gate.open(true);
    EXPECT_TRUE(gate.cancel());
    EXPECT_FALSE(gate.success());
    EXPECT_TRUE(gate.blocked());
    gate.open(true);
    EXPECT_FALSE(gate.blocked()) << "every opening starts afresh";
}

} // namespace game
