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
    std::stable_sort(out.begin(), out.end(), [&](const AiEntry& a, const AiEntry& b) {
        return in.carSpeed(a.carIndex) < in.carSpeed(b.carIndex);
    });
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double n = static_cast<double>(i + 1);
        out[i].behind = in.levelId == 5 ? n * 20 : n * in.carSpeed(out[i].carIndex) / 10;
    }
    return out;
}

AdSchedule::Decision AdSchedule::onRaceCreated(double now, bool adsReady) {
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
