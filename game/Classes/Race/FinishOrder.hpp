#pragma once
#include <vector>

namespace game::race {

/// Finishing time of a car that had not crossed the line when the order was made.
constexpr double kNotFinishedTime = 999999999;
/// Places shown on the podium and paid.
constexpr int kPodiumPlaces = 4;

/// One car as the finish line saw it.
struct Crossing {
    int carIndex = 0;
    int driverIndex = 0;
    bool isPlayer = false;
    bool finished = false;
    double finishedTime = 0; ///< race ms, pauses excluded; read only when finished
    int crossingSeq = 0;     ///< 1 for the first car over the line, 2 for the next ...
};

/// One entry of `winningOrder`.
struct WinningEntry {
    double finishedTime = 0;
    int driverIndex = 0;
    int carIndex = 0;
    bool operator==(const WinningEntry&) const = default;
};

/// The finishing order: by time, equal times by order of crossing, unfinished cars last at
/// `kNotFinishedTime`; trimmed so that the player (the entry with `playerDriverIndex`) stays in it and
/// it holds at most four entries.
std::vector<WinningEntry> winningOrder(const std::vector<Crossing>& cars, int playerDriverIndex);

/// The player's place (1-based) in an order; 0 when absent.
int playerPlace(const std::vector<WinningEntry>& order, int playerDriverIndex);

/// Gems the podium pays for a place: 20, 10, 5, 3; nothing for other places.
int podiumReward(int place);

/// What a finishing time does to the level's stored best.
struct BestTimeOutcome {
    bool newBest = false;         ///< stored, shown and submitted
    bool firstCompletion = false; ///< the level had no best time
    bool celebrate = false;       ///< a stored best was beaten: banner and gem bonus
    int bonusGems = 0;
    bool playCarSound = false; ///< the car's voice plays when there is no banner
};
/// The best-time rule: a first time, or one strictly below the stored best, is a new best.
BestTimeOutcome bestTimeOutcome(double storedBest, double raceTime, int bigGemValue);

} // namespace game::race
