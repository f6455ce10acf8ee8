#pragma once
#include <functional>
#include <optional>
#include <vector>

namespace game::race {

/// A uniformly random whole number in [lo, hi]: the process-wide generator.
using RandomInt = std::function<int(int lo, int hi)>;

/// The shuffle the race uses: from the last entry down to the second, swap with a random one at or
/// before it.
template <class T> void shuffle(std::vector<T>& list, const RandomInt& rnd) {
    for (int i = static_cast<int>(list.size()); i >= 2; --i) {
        const int j = rnd(1, i);
        std::swap(list[i - 1], list[j - 1]);
    }
}

/// A computer-driven car of the race: its car and driver, and its start distance behind the player.
struct AiEntry {
    int carIndex = 0;
    int driverIndex = 0;
    double behind = 0; ///< map units to the left of the start point
};
struct LineupInput {
    std::vector<int> ownedCars; ///< catalogue indices the player owns, in index order
    int driverCount = 0;        ///< all drivers, owned or not
    int playerCar = 1, playerDriver = 1;
    int dummyCarCount = 3;
    int levelId = 1;
    std::function<double(int carIndex)> carSpeed;
};
/// The AI cars in the order they are made, each with its start distance (the slowest starts nearest):
/// none shares the player's car or driver, nor another AI car's.
std::vector<AiEntry> aiLineup(const LineupInput& in, const RandomInt& rnd);

/// The race-start interstitial: at most one every `adDelay` ms, never on the first race of the run.
class AdSchedule {
  public:
    explicit AdSchedule(double adDelay = 180000) : delay_(adDelay) {}
    struct Decision {
        bool show = false;
        double secondsLeft = 0; ///< for the log line, before any ad is shown
    };
    /// A race scene is created at `now`; `adsReady` says the ad manager exists and ads are on.
    Decision onRaceCreated(double now, bool adsReady);

  private:
    double delay_;
    std::optional<double> stamp_;
};

} // namespace game::race
