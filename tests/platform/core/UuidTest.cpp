/*
 * Checks the text form of generated ids and the bounds and repeatability of the random generator,
 * including its edge ranges.
 */
#include "platform/core/Uuid.hpp"
#include "platform/core/Random.hpp"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace platform;

TEST(Uuid, IsLowerCaseVersion4TextAndNeverRepeats) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = makeUuid();
        ASSERT_TRUE(isUuidText(id)) << id;
        EXPECT_EQ(id[14], '4') << id;                                         // version
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id; // RFC 4122 variant
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
    // One digit short in the last group.
    EXPECT_FALSE(isUuidText("00000000-0000-0000-0000-00000000000"));
    // The full 36 characters, but with a digit where the first hyphen belongs.
    EXPECT_FALSE(isUuidText("0000000000000-0000-0000-000000000000"));
    EXPECT_FALSE(isUuidText("ABCDEF00-0000-4000-8000-000000000000"));
}

TEST(Random, SameSeedSameSequenceAndRangesHoldTheirBounds) {
    Random a, b;
    a.seed(1700000000);
    b.seed(1700000000);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(a.integer(1, 1000000), b.integer(1, 1000000));

    std::vector<int> counts(5, 0);
    for (int i = 0; i < 5000; ++i) {
        auto v = a.integer(1, 5);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 5);
        ++counts[v - 1];
    }
    // The spread around 1000 is about 28, so a fair generator stays far above 800.
    for (int c : counts)
        EXPECT_GT(c, 800); // each of five values near 1000
    for (int i = 0; i < 1000; ++i) {
        double r = a.real();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    EXPECT_EQ(a.integer(3, 3), 3);
    // A reversed range gives its first bound.
    EXPECT_EQ(a.integer(4, 2), 4);
    // This range holds 2^64 values, a count that wraps to 0 in 64 bits.
    auto wide = a.integer(INT64_MIN, INT64_MAX); // must not divide by zero
    (void)wide;
}
