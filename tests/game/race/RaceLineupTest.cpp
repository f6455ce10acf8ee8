/*
 * Checks which computer cars join a race, how far back they start and when an ad is due. aiLineup
 * takes its random source and the car speeds as functions: the first test draws many line-ups from
 * a seeded generator and checks rules, the second fixes the draw and checks exact distances.
 * AdSchedule remembers a time stamp between calls, so its calls form one sequence.
 */
#include "Classes/Race/RaceLineup.hpp"

#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace game::race;

namespace {
// Cars count from 1, so entry 0 is a filler. The table covers cars 1 to 6.
double speedOf(int car) {
    static const double kSpeed[] = {0, 1500, 1600, 2000, 2800, 2900, 2700};
    return kSpeed[car];
}
} // namespace

TEST(Lineup, NumberOfAiCarsFollowsOwnedCars) {
    // The fixed seed makes a failing draw repeat in every run.
    std::mt19937 gen(7);
    RandomInt rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    for (int owned = 1; owned <= 6; ++owned) {
        for (int run = 0; run < 20; ++run) {
            LineupInput in;
            for (int c = 1; c <= owned; ++c)
                in.ownedCars.push_back(c);
            in.driverCount = 8;
            in.playerCar = 1;
            in.playerDriver = 2;
            in.carSpeed = speedOf;
            auto ai = aiLineup(in, rnd);
            // The player's own car is left out and three is the limit: one owned car gives no
            // opponents, three give two, and six give three.
            ASSERT_EQ(static_cast<int>(ai.size()), std::min(owned - 1, 3));
            std::set<int> cars, drivers;
            for (const AiEntry& e : ai) {
                EXPECT_NE(e.carIndex, 1);
                EXPECT_NE(e.driverIndex, 2);
                EXPECT_LE(e.carIndex, owned);
                cars.insert(e.carIndex);
                drivers.insert(e.driverIndex);
            }
            // A set drops duplicates, so equal sizes mean that no car and no driver was drawn
            // twice.
            EXPECT_EQ(cars.size(), ai.size());
            EXPECT_EQ(drivers.size(), ai.size());
        }
    }
}

TEST(Lineup, SlowestStartsNearest) {
    // With the upper bound returned for each draw, the cars come out in the order of ownedCars.
    RandomInt noSwap = [](int, int hi) { return hi; };
    LineupInput in;
    in.ownedCars = {1, 3, 4, 5};
    in.driverCount = 8;
    in.playerCar = 5;
    in.playerDriver = 1;
    in.carSpeed = speedOf;
    auto ai = aiLineup(in, noSwap);
    ASSERT_EQ(ai.size(), 3u);
    EXPECT_EQ(ai[0].carIndex, 1);
    // The distance is the rank by speed times a tenth of the speed: 1 * 150, 2 * 200 and 3 * 280.
    EXPECT_DOUBLE_EQ(ai[0].behind, 150);
    EXPECT_DOUBLE_EQ(ai[1].behind, 400);
    EXPECT_DOUBLE_EQ(ai[2].behind, 840);
    // Drawn fastest first, still placed slowest nearest.
    in.ownedCars = {5, 4, 3, 1};
    in.playerCar = 6;
    ai = aiLineup(in, noSwap);
    ASSERT_EQ(ai.size(), 3u);
    // The list keeps the order of the draw and only the distances follow the rank, so car 5, the
    // fastest, comes first and starts 870 back.
    EXPECT_EQ(ai[0].carIndex, 5);
    EXPECT_DOUBLE_EQ(ai[0].behind, 3 * 2900 / 10.0);
    EXPECT_DOUBLE_EQ(ai[2].behind, 1 * 2000 / 10.0);
    in.levelId = 5;
    ai = aiLineup(in, noSwap);
    // On this level the speed plays no part: the distance is 20 per rank.
    EXPECT_DOUBLE_EQ(ai[0].behind, 60);
    EXPECT_DOUBLE_EQ(ai[2].behind, 20);
}

TEST(AdSchedule, FirstRaceNeverAndThenEveryThreeMinutes) {
    AdSchedule ads;
    // The first call shows nothing but sets the stamp to 5000, from which the 180 seconds run.
    EXPECT_FALSE(ads.onRaceCreated(5000, true).show);
    EXPECT_DOUBLE_EQ(ads.onRaceCreated(5000, true).secondsLeft, 180);
    EXPECT_FALSE(ads.onRaceCreated(5000 + 179000, true).show);
    EXPECT_FALSE(ads.onRaceCreated(5000 + 180000, false).show) << "ads off: the stamp stays";
    EXPECT_TRUE(ads.onRaceCreated(5000 + 190000, true).show);
    // The ad at 190000 moved the stamp, so this race comes 179 seconds later and is one second too
    // early.
    EXPECT_FALSE(ads.onRaceCreated(5000 + 369000, true).show);
    EXPECT_TRUE(ads.onRaceCreated(5000 + 370000, true).show);
}
