/*
 * Ranks the cars by time, trims the ranking to podium size around the player, and turns a place or
 * a time into gems and best-time results, without keeping any state.
 */
#include "Classes/Race/FinishOrder.hpp"

#include <algorithm>
#include <tuple>

namespace game::race {

std::vector<WinningEntry> winningOrder(const std::vector<Crossing>& cars, int playerDriverIndex) {
    struct Keyed {
        WinningEntry entry;
        int seq;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(cars.size());
    for (const Crossing& c : cars) {
        const bool done = c.finished;
        // Cars still on the track share the not-finished time; they follow every crossing in the
        // order they were listed.
        keyed.push_back({{done ? c.finishedTime : kNotFinishedTime, c.driverIndex, c.carIndex},
                         done ? c.crossingSeq : 1000000 + static_cast<int>(keyed.size())});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.entry.finishedTime, a.seq) < std::tie(b.entry.finishedTime, b.seq);
    });
    std::vector<WinningEntry> order;
    for (const Keyed& k : keyed)
        order.push_back(k.entry);

    auto playerAt = [&] { return playerPlace(order, playerDriverIndex); };
    // Drops the fourth entry until the player has moved up into fourth. With the player sixth of
    // seven, two removals leave the first three and the player, and the resize below cuts the last
    // car. An absent player has place 0, which ends the loop at once.
    while (static_cast<int>(order.size()) > kPodiumPlaces && playerAt() > kPodiumPlaces)
        order.erase(order.begin() + (kPodiumPlaces - 1));
    if (static_cast<int>(order.size()) > kPodiumPlaces) order.resize(kPodiumPlaces);
    return order;
}

int playerPlace(const std::vector<WinningEntry>& order, int playerDriverIndex) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].driverIndex == playerDriverIndex) return static_cast<int>(i) + 1;
    return 0;
}

int podiumReward(int place) {
    static constexpr int kReward[kPodiumPlaces] = {20, 10, 5, 3};
    return place >= 1 && place <= kPodiumPlaces ? kReward[place - 1] : 0;
}

BestTimeOutcome bestTimeOutcome(double storedBest, double raceTime, int bigGemValue) {
    BestTimeOutcome o;
    // Zero stands for no stored time, so a first finish is a new best but earns no bonus. With
    // 60000 stored, 59000 celebrates and 60000 does not.
    o.firstCompletion = storedBest == 0;
    o.newBest = o.firstCompletion || raceTime < storedBest;
    o.celebrate = o.newBest && !o.firstCompletion;
    o.bonusGems = o.celebrate ? bigGemValue : 0;
    o.playCarSound = !o.celebrate;
    return o;
}

} // namespace game::race
