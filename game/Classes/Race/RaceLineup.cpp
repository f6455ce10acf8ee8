/*
 * Picks the computer-driven cars by shuffling the owned cars and all drivers, walking both lists
 * past the player's own, and spacing the result behind the start by speed. AdSchedule separately
 * rations the race-start ads with a single stamp.
 */
#include "Classes/Race/RaceLineup.hpp"

#include <algorithm>

namespace game::race {

std::vector<AiEntry> aiLineup(const LineupInput& in, const RandomInt& rnd) {
    std::vector<int> cars = in.ownedCars;
    std::vector<int> drivers;
    for (int d = 1; d <= in.driverCount; ++d)
        drivers.push_back(d);
    shuffle(cars, rnd);
    shuffle(drivers, rnd);
    // One car and one driver are kept for the player, so three owned cars allow two AI cars; the
    // outer max turns the -1 of an empty car list into 0.
    const int count =
        std::max(0, std::min({in.dummyCarCount, static_cast<int>(cars.size()) - 1, in.driverCount - 1}));

    std::vector<AiEntry> out;
    std::size_t ci = 0, di = 0;
    for (int i = 0; i < count; ++i) {
        while (ci < cars.size() && cars[ci] == in.playerCar)
            ++ci;
        while (di < drivers.size() && drivers[di] == in.playerDriver)
            ++di;
        if (ci >= cars.size() || di >= drivers.size()) break;
        out.push_back({cars[ci++], drivers[di++], 0});
    }
    // Made in the order drawn; placed slowest nearest.
    std::vector<std::size_t> bySpeed(out.size());
    for (std::size_t i = 0; i < bySpeed.size(); ++i)
        bySpeed[i] = i;
    std::stable_sort(bySpeed.begin(), bySpeed.end(), [&](std::size_t a, std::size_t b) {
        return in.carSpeed(out[a].carIndex) < in.carSpeed(out[b].carIndex);
    });
    for (std::size_t rank = 0; rank < bySpeed.size(); ++rank) {
        AiEntry& e = out[bySpeed[rank]];
        const double n = static_cast<double>(rank + 1);
        // Speeds 50 and 80 give distances 5 and 16; level 5 would give 20 and 40.
        e.behind = in.levelId == 5 ? n * 20 : n * in.carSpeed(e.carIndex) / 10;
    }
    return out;
}

AdSchedule::Decision AdSchedule::onRaceCreated(double now, bool adsReady) {
    // The first call only sets the stamp a full delay ahead. If ads are not ready when it expires,
    // the stamp stays, so the next race may show one.
    if (!stamp_) stamp_ = now + delay_;
    Decision d;
    d.secondsLeft = (*stamp_ - now) / 1000;
    if (now >= *stamp_ && adsReady) {
        d.show = true;
        stamp_ = now + delay_;
    }
    return d;
}

} // namespace game::race
