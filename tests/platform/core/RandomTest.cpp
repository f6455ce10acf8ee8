/*
 * Checks which seed wins when a launch time and a pinned seed are both given, by comparing short
 * runs of draws.
 */
#include "platform/core/Random.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {
// Drawing moves the generator on, so two runs match only from equal positions.
std::vector<std::int64_t> draws(Random& r) {
    std::vector<std::int64_t> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(r.integer(1, 1000));
    return v;
}
} // namespace

TEST(Random, APinnedSeedWinsOverTheLaunchTimeAndUnpinningBringsTheTimeBack) {
    Random a, b;
    a.seedFromTime(1700000000);
    b.seedFromTime(1700000001);
    EXPECT_NE(draws(a), draws(b)) << "launches a second apart give different races";

    a.pinSeed(7);
    b.pinSeed(7);
    // Seeding by time after pinning must restart from 7, not from these times.
    a.seedFromTime(1700000000);
    b.seedFromTime(1800000000);
    const auto pinned = draws(a);
    EXPECT_EQ(pinned, draws(b)) << "a pinned seed gives the same sequence whatever the time";
    Random c;
    c.seed(7);
    EXPECT_EQ(pinned, draws(c));

    a.pinSeed(std::nullopt);
    a.seedFromTime(1700000001);
    Random d;
    d.seedFromTime(1700000001);
    EXPECT_EQ(draws(a), draws(d));
}
