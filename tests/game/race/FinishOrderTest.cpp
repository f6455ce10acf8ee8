/*
 * Checks how the crossings of a race become a ranked list, what each place pays and when a race
 * time counts as a new best. The small helpers build crossings for winningOrder; its result goes
 * to playerPlace and from there to podiumReward, a chain the first test follows to the end.
 * bestTimeOutcome is tested apart from these, with a table of stored and raced times.
 */
#include "Classes/Race/FinishOrder.hpp"

#include <gtest/gtest.h>

using namespace game::race;

namespace {
Crossing ai(int car, int driver, double t, int seq) {
    return {car, driver, false, true, t, seq};
}
// Time and sequence are both 0, so a ranking by time alone would put this car first; the finished
// flag has to send it to the end.
Crossing stillRacing(int car, int driver) {
    return {car, driver, false, false, 0, 0};
}
Crossing player(int car, int driver, double t, int seq) {
    return {car, driver, true, true, t, seq};
}
} // namespace

TEST(WinningOrder, SortsByTimeWithUnfinishedCarsLast) {
    auto order =
        winningOrder({stillRacing(3, 5), ai(2, 4, 9000.5, 1), player(1, 1, 12000, 2), ai(4, 6, 15000, 3)}, 1);
    // Entries hold time, driver, car, while the helpers take the car before the driver: ai(2, 4,
    // 9000.5, 1) becomes {9000.5, 4, 2}.
    std::vector<WinningEntry> want = {{9000.5, 4, 2}, {12000, 1, 1}, {15000, 6, 4}, {kNotFinishedTime, 5, 3}};
    EXPECT_EQ(order, want);
    EXPECT_EQ(playerPlace(order, 1), 2);
    EXPECT_EQ(podiumReward(playerPlace(order, 1)), 10);
}

// With all times at 5000, the sequence numbers 1, 2 and 3 alone decide. The crossings are passed
// in reverse, so keeping the input order would fail.
TEST(WinningOrder, EqualTimesKeepTheOrderOfCrossing) {
    // An AI car over the line in the same step as the player, before it, stays ahead; one after stays behind.
    auto order = winningOrder({ai(4, 6, 5000, 3), player(1, 1, 5000, 2), ai(2, 4, 5000, 1)}, 1);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].driverIndex, 4);
    EXPECT_EQ(order[1].driverIndex, 1);
    EXPECT_EQ(order[2].driverIndex, 6);
}

TEST(WinningOrder, HoldsAtMostFourAndKeepsThePlayer) {
    std::vector<Crossing> cars = {ai(2, 2, 100, 1), ai(3, 3, 200, 2), ai(4, 4, 300, 3),
                                  ai(5, 5, 400, 4), ai(6, 6, 500, 5), player(1, 1, 600, 6)};
    // By time the first four are drivers 2, 3, 4 and 5. The player, sixth at 600, takes the fourth
    // slot, and drivers 5 and 6 drop out.
    auto last = winningOrder(cars, 1);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[3].driverIndex, 1) << "the player is brought up to fourth";
    EXPECT_EQ(last[2].driverIndex, 4) << "the cars between are dropped from fourth place";

    // With 50 the player leads, so cutting the list after four is enough: drivers 1, 2, 3, 4.
    cars[5].finishedTime = 50;
    auto first = winningOrder(cars, 1);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].driverIndex, 1);
    EXPECT_EQ(first[3].driverIndex, 4);
}

TEST(PodiumReward, PaysFourPlaces) {
    // The index is the place. Place 0, which means no place, and place 5 pay nothing.
    const int want[] = {0, 20, 10, 5, 3, 0};
    for (int place = 0; place <= 5; ++place)
        EXPECT_EQ(podiumReward(place), want[place]) << place;
}

TEST(BestTime, FirstTimeBeatenTimeAndEqualTime) {
    // A stored time of 0 means that there is no time yet, so 45000 against 0 is a first completion
    // and not a slower run.
    struct Case {
        double stored, race;
        bool newBest, first, celebrate, carSound;
        int bonus;
    } cases[] = {
        {0, 45000, true, true, false, true, 0},         // first completion: stored, voice, no banner
        {40000, 39999.5, true, false, true, false, 10}, // beaten: banner and bonus
        {40000, 40000, false, false, false, true, 0},   // equal is no new best
        {40000, 70000, false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        BestTimeOutcome o = bestTimeOutcome(c.stored, c.race, 10);
        EXPECT_EQ(o.newBest, c.newBest) << c.stored << " " << c.race;
        EXPECT_EQ(o.firstCompletion, c.first);
        EXPECT_EQ(o.celebrate, c.celebrate);
        EXPECT_EQ(o.playCarSound, c.carSound);
        EXPECT_EQ(o.bonusGems, c.bonus);
    }
}
