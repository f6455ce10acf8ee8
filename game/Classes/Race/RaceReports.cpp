/*
 * Turns a race's outcome into query strings and into a plan of counter changes. planStats works
 * from the numbers it is given and returns the plan for its caller to apply; building a query and
 * sending it are separate steps.
 */
#include "Classes/Race/RaceReports.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Race/FinishOrder.hpp"
#include "Classes/Race/RaceNumbers.hpp"
#include "Classes/Utils.hpp"
#include "platform/net/Network.hpp"

#include <nlohmann/json.hpp>

namespace game::race {

std::string versionTag(const std::string& version) {
    std::string out;
    for (char ch : version)
        if (ch != '.') out += ch;
    return out;
}

namespace {
struct Query {
    std::string text;
    // Values are appended exactly as given, so text that may hold reserved characters must be
    // encoded by the caller, as the asset names are.
    Query& add(const char* key, const std::string& value) {
        if (!text.empty()) text += '&';
        text += key;
        text += '=';
        text += value;
        return *this;
    }
    Query& add(const char* key, double value) { return add(key, formatNumber(value)); }
};
} // namespace

std::string highscoreQuery(const HighscoreReport& r) {
    Query q;
    q.add("hs", 1)
        .add("id", r.userId)
        .add("p", r.packNumber)
        .add("l", r.levelId)
        .add("c", game::urlEncode(std::string_view(r.carAsset)))
        .add("dr", game::urlEncode(std::string_view(r.driverAsset)))
        .add("t", r.time)
        .add("v", versionTag(r.version));
    return q.text;
}

std::string statsQuery(const StatsReport& r) {
    Query q;
    q.add("v", versionTag(r.version))
        .add("id", r.userId)
        .add("s", r.sessions)
        .add("r", r.raceCount)
        .add("p", r.packNumber)
        .add("l", r.levelId)
        .add("c", game::urlEncode(std::string_view(r.carAsset)))
        .add("dr", game::urlEncode(std::string_view(r.driverAsset)))
        .add("t", r.time)
        .add("pos", r.position);
    // The key is left out, not sent as zero, when no level was unlocked.
    if (r.unlockedLevel) q.add("ul", *r.unlockedLevel);
    q.add("rs", r.restarts)
        .add("ns", r.newGems)
        .add("ts", r.totalGems)
        .add("nb", r.newRedGems)
        .add("tb", r.redGemsTaken);
    return q.text;
}

void sendStatsRequest(const std::string& url) {
    platform::network().request(url, "GET", [](const platform::NetworkEvent& e) {
        // Events before the end of the request are ignored, so only its final outcome is logged.
        if (!e.ended()) return;
        if (e.isError)
            LOGGER.warning("System", "Statistics reporting failed",
                           nlohmann::json{{"url", e.url}, {"isError", e.isError}, {"response", e.response}});
        else
            LOGGER.debug("System", "Statistics reporting done");
    });
}

StatsPlan planStats(const StatsInput& in) {
    StatsPlan p;
    p.raceCount = UserData::addToCounter(in.raceCount, in.finished ? 1 : 0);
    p.levelUp = in.firstCompletion;
    p.maxLevel = UserData::addToCounter(in.maxLevel, in.firstCompletion ? 1 : 0);
    p.report = in.userId > 0;
    // Without a user id the plan stops here: the race count and level are still valid, but the gem
    // fields keep their defaults.
    if (!p.report) return p;
    p.newRedGems = in.redGemsNow - in.redGemsAtStart;
    // Going from 100 to 125 gems with one red gem worth 10 gives 15 new gems. A podium reward of 5
    // then makes 30 to report and a total of 130.
    p.newGems = (in.gems - in.gemsAtStart) - p.newRedGems * in.bigGemValue;
    const int reward = in.finished ? podiumReward(in.place) : 0;
    const int toReport = in.gems - in.gemsAtStart + reward;
    if (toReport > 0) p.earnGems = toReport;
    p.totalGems = toReport + in.gemsAtStart;
    return p;
}

} // namespace game::race
