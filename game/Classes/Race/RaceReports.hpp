#pragma once
#include <optional>
#include <string>

namespace game::race {

/// The app version as the endpoints want it: "3.0" gives "30".
std::string versionTag(const std::string& version);

/// The best-time submission's query (appended to `statsURL`).
struct HighscoreReport {
    double userId = 0; ///< `db_idV2`
    int packNumber = 0;
    int levelId = 0;
    std::string carAsset, driverAsset;
    double time = 0; ///< ms
    std::string version;
};
std::string highscoreQuery(const HighscoreReport& r);

/// The race statistics query (appended to `statsURL`).
struct StatsReport {
    std::string version;
    double userId = 0;
    int sessions = 0;
    int raceCount = 0; ///< after this race
    int packNumber = 0;
    int levelId = 0;
    std::string carAsset, driverAsset;
    double time = 0;
    int position = 0;
    std::optional<int> unlockedLevel; ///< `maxLevel` after a first completion only
    int restarts = 0;
    int newGems = 0;   ///< gems since the landing less the red gems' value
    int totalGems = 0; ///< the balance once the podium has paid
    int newRedGems = 0;
    int redGemsTaken = 0;
};
std::string statsQuery(const StatsReport& r);
/// Sends the statistics request to `url`. Nothing waits for it and it is never retried: its end is
/// only logged, a failure as the warning "Statistics reporting failed" under "System".
void sendStatsRequest(const std::string& url);

/// What the race statistics step does with the counters it was given.
struct StatsInput {
    bool finished = false;
    bool firstCompletion = false;
    int raceCount = 0; ///< before this race
    int maxLevel = 0;  ///< before this race
    double userId = 0;
    int gems = 0, gemsAtStart = 0;
    int redGemsNow = 0, redGemsAtStart = 0;
    int place = 0; ///< at the line; 0 when not finished
    int bigGemValue = 10;
};
struct StatsPlan {
    int raceCount = 0;
    int maxLevel = 0;
    bool levelUp = false;
    bool report = false;         ///< a leaderboard identity exists: a query is formed
    std::optional<int> earnGems; ///< "earn_virtual_currency" value, when above 0
    int newGems = 0, totalGems = 0, newRedGems = 0;
};
StatsPlan planStats(const StatsInput& in);

} // namespace game::race
