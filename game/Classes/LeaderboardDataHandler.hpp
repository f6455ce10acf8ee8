#pragma once
// The client of the score service: per pack the "top" list and the rows around the player ("all"), kept
// in memory and in a six-hour cache file, the player's own improvement moved up locally, and the
// best-time reports. It talks to one view, the leaderboards screen, through a callback.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace game {

/// One row of a score list, repaired on receipt so a view can always draw it.
struct LeaderboardRow {
    double id = 0;
    std::string name = "???";
    double time = 60000; ///< ms
    std::string car = "sled";
    std::string driver = "cat";

    bool operator==(const LeaderboardRow&) const = default;
};
/// Position (from 1) -> row, for one level.
using LeaderboardRows = std::map<int, LeaderboardRow>;
/// Level id as text -> its rows.
using LeaderboardResult = std::map<std::string, LeaderboardRows>;

namespace LeaderboardDataHandler {

inline constexpr int topEntryCount = 10;
inline constexpr double maxFileAge = 21600; ///< seconds a cache file is used
inline constexpr int overallAboveCount = 50;
inline constexpr int overallBelowCount = 3;
inline constexpr int overallLimit = overallAboveCount + overallBelowCount + 1;
/// The saved file that keeps best-time reports until the service has taken them.
inline constexpr const char* kPendingFile = "leaderboard_pending.json";

/// Pack number -> operation ("top" or "all") -> the rows of the last reply or cache file.
extern std::map<int, std::map<std::string, LeaderboardResult>> data;
/// Pack id -> true for packs that ship with the app; only packs with a number are listed.
extern std::map<std::string, bool> bundledPack;

struct InitParams {
    /// "unranked", "fetch", "show" or "error".
    std::function<void(const std::string& state)> callback;
    /// A report sent with initiateDownload has been taken by the service.
    std::function<void()> callbackOnSubmit;
};
/// Takes the view's callbacks and rebuilds the known cars and drivers; the screen calls it on each show.
void init(InitParams params);
/// Answers through the callback with what there is to show for a pack's level.
void getData(const std::string& dataSource, const std::string& appID, int levelID, bool forceUpdate);
/// Trims one level's "all" rows to the top ten and up to three rows below the player.
void cleanupData(LeaderboardRows& levelEntries);
/// Sends a best-time report URL; it is kept on disk until the service has answered it.
void submitData(const std::string& url, bool initiateDownload);
/// Sends again every best-time report an earlier run or visit could not deliver.
void resendPending();
/// Cancels the pending score fetches (a best-time report goes on).
void cancelNetworkRequests();
/// The score service's number of a pack, from the packaged catalogue.
std::optional<int> packNumber(const std::string& appID);
/// The cache file of a pack number and operation in the documents directory.
std::string cacheFileName(int pack, const std::string& operation);
/// The code that gives a device the developer's identity (a setting; `--set developerCode=...`).
const std::string& developerCode();
/// Gives this device the developer's leaderboard identity and saves it.
void setDeveloperIdentity();
/// Forgets everything, the first load included (tests).
void reset();

} // namespace LeaderboardDataHandler
} // namespace game
