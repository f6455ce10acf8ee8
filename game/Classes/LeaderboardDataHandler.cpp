/*
 * Serves the leaderboards screen with a pack's score lists and delivers the player's best-time
 * reports. getData looks for rows in `data`, then in a cache file, then asks the score service,
 * and tells the view the outcome through its callback; replies and cache files go through the same
 * decoding before they reach `data`. Reports form a separate queue, mirrored on disk and sent one
 * at a time by pump. The State object joins the two halves. init should run before rows are
 * decoded, because it supplies the car and driver names that repairRow accepts.
 */
#include "Classes/LeaderboardDataHandler.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardIdentity.hpp"
#include "Classes/UserData.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "platform/core/Clock.hpp"
#include "platform/fs/Files.hpp"
#include "platform/net/Network.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

namespace game::LeaderboardDataHandler {

using nlohmann::json;
namespace fs = platform::fs;

std::map<int, std::map<std::string, LeaderboardResult>> data;
std::map<std::string, bool> bundledPack;

namespace {

constexpr const char* kTag = "Leaderboards";
// LeaderboardIdentity.cpp holds the same number and picks the secret to send by it, so the two
// constants must agree.
constexpr std::int64_t kDeveloperId = 80426;
constexpr const char* kDeveloperName = "The App Developer :)";
// One pending report per level and pack is the most a player makes; the cap only stops a damaged file.
constexpr std::size_t kMaxPendingReports = 500;

// A score fetch under way. The request's id lets onScoreReply tell its reply from that of an
// earlier fetch, and the pack is what the reply must name.
struct Pending {
    platform::HttpRequest request;
    int pack = 0;
    std::string operation;
};

// Everything reset() forgets apart from `data` and `bundledPack`. Replacing it with a fresh State
// makes the catalogue and the reports file be read again on next use.
struct State {
    bool loaded = false;
    std::map<std::string, int> packNumbers;
    std::set<std::string> knownCars, knownDrivers;
    InitParams view;
    std::map<std::string, Pending> fetches; // "top" / "all"
    // Best-time reports not yet taken by the service, oldest first, mirrored in kPendingFile.
    std::vector<std::string> reports;
    // Set once the file has been looked at. Until then `reports` may lack entries that are on
    // disk, so writeReports must not run before readReports.
    bool reportsRead = false;
    // Set while a report is under way; pump starts no other until it is cleared.
    platform::HttpRequest upload;
    std::string uploadUrl;
    // Report URLs whose delivery the view wants to hear about. It is not saved, so reports read
    // back after a restart are delivered without callbackOnSubmit.
    std::set<std::string> notifyOnSubmit;
};

State& state() {
    static State s;
    return s;
}

// The view's function is empty until init has run, and calling an empty std::function throws,
// hence the test.
void callback(const std::string& viewState) {
    if (state().view.callback) state().view.callback(viewState);
}

// Reads the pack catalogue once. The flag is set before the work, so a catalogue that fails to
// load is not tried again until reset().
void firstLoad() {
    State& s = state();
    if (s.loaded) return;
    s.loaded = true;
    if ((isSimulator() || isDebugDevice()) && db_idV2 != kDeveloperId) setDeveloperIdentity();
    const auto path = fs::pathFor("Dynamic_Content/Resource/Config/content.json", fs::BaseDir::Resource);
    const auto text = path ? fs::readFile(*path) : std::nullopt;
    // Parsing with exceptions off turns malformed text into a discarded value, which is no object.
    // A missing file, bad JSON and a wrong layout therefore all end in the one check below.
    const json catalogue = text ? json::parse(*text, nullptr, false) : json();
    if (!catalogue.is_object() || !catalogue.contains("apps") || !catalogue["apps"].is_array()) {
        LOGGER.error(kTag, "The pack catalogue could not be read: no pack has a leaderboard.");
        return;
    }
    for (const json& entry : catalogue["apps"]) {
        if (!entry.is_object() || !entry.contains("package") || !entry["package"].is_string()) continue;
        if (!entry.contains("packID") || !entry["packID"].is_number_integer()) continue;
        const std::string id = entry["package"].get<std::string>();
        // If a package is listed twice, the later entry replaces the number and the bundled flag
        // of the earlier one.
        s.packNumbers[id] = entry["packID"].get<int>();
        const std::string source = entry.value("source", json()).is_string() ? entry["source"].get<std::string>() : "";
        bundledPack[id] = source == "bundled" || source == "bundledLocked";
    }
}

// Each column is checked on its own and keeps the LeaderboardRow default when it is absent or of
// the wrong type. For example, [7, "Ann"] gives id 7 and name "Ann" with time 60000, car "sled"
// and driver "cat".
LeaderboardRow repairRow(const json& row) {
    LeaderboardRow r;
    if (!row.is_array()) return r;
    const State& s = state();
    if (row.size() > 0 && row[0].is_number()) r.id = row[0].get<double>();
    else r.id = 0;
    if (row.size() > 1 && row[1].is_string()) r.name = row[1].get<std::string>();
    if (row.size() > 2 && row[2].is_number()) {
        const double t = row[2].get<double>();
        if (std::isfinite(t)) r.time = t;
    }
    // A name the game does not know would leave the view without a matching car. Before init has
    // filled the sets, each row keeps the default car and driver.
    if (row.size() > 3 && row[3].is_string() && s.knownCars.count(row[3].get<std::string>()))
        r.car = row[3].get<std::string>();
    if (row.size() > 4 && row[4].is_string() && s.knownDrivers.count(row[4].get<std::string>()))
        r.driver = row[4].get<std::string>();
    return r;
}

/// Rows of a reply's `result`, repaired; levels or positions that are not what a list holds are dropped.
LeaderboardResult decodeResult(const json& result) {
    LeaderboardResult out;
    for (const auto& [level, rows] : result.items()) {
        if (!rows.is_object()) continue;
        // The level is entered before its positions are checked, so a level with no usable
        // position stays as an empty list, which getData treats as a reason to fetch.
        LeaderboardRows& dest = out[level];
        for (const auto& [position, row] : rows.items()) {
            int p = 0;
            const auto* end = position.data() + position.size();
            auto [ptr, ec] = std::from_chars(position.data(), end, p);
            // from_chars stops at the first character that is no digit, so the end pointer is
            // compared too: "12a" is dropped, as are "0", "-3" and a number too large for int. "7"
            // and "07" both mean position 7, and the one visited later wins.
            if (ec != std::errc() || ptr != end || p < 1) continue;
            dest[p] = repairRow(row);
        }
    }
    return out;
}

/// The decoded reply when it is a list for exactly this pack and operation.
std::optional<json> decodeReply(const std::string& body, int pack, const std::string& operation) {
    // Both network replies and cache files pass through here, so a body that belongs to another
    // pack or operation can't fill the wrong slot of `data`.
    json reply = json::parse(body, nullptr, false);
    if (!reply.is_object() || !reply.contains("result") || !reply["result"].is_object()) return std::nullopt;
    const json* p = reply.contains("pack") ? &reply["pack"] : nullptr;
    const json* o = reply.contains("operation") ? &reply["operation"] : nullptr;
    // Compared as a double, so 3 and 3.0 in the reply both match pack 3.
    if (!p || !p->is_number() || p->get<double>() != pack) return std::nullopt;
    if (!o || !o->is_string() || o->get<std::string>() != operation) return std::nullopt;
    return reply;
}

fs::Path cachePath(int pack, const std::string& operation) {
    return fs::baseDir(fs::BaseDir::Documents) / cacheFileName(pack, operation);
}

// Stamps the file with the platform clock, the same clock readCache measures its age by. A failure
// is ignored and leaves the time the file system gave it.
void setModified(const fs::Path& path, double epochSeconds) {
    using namespace std::chrono;
    const auto sys = system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(epochSeconds)));
    std::error_code ec;
    std::filesystem::last_write_time(path, file_clock::from_sys(sys), ec);
}

std::optional<double> modifiedEpoch(const fs::Path& path) {
    using namespace std::chrono;
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return duration<double>(file_clock::to_sys(t).time_since_epoch()).count();
}

// Missing makes getData fetch. Unreadable does not: with no rows in memory, the view is told
// "error".
enum class CacheRead { Missing, Unreadable, Loaded };

/// Fills data[pack][operation] from a fresh cache file.
CacheRead readCache(int pack, const std::string& operation) {
    const fs::Path path = cachePath(pack, operation);
    if (!fs::exists(path)) return CacheRead::Missing;
    const auto modified = modifiedEpoch(path);
    // A file stamped at second 1000 is still used at 22600 (1000 + 21600) and counts as missing
    // from then on.
    if (!modified || *modified + maxFileAge < platform::clock().epochSeconds()) return CacheRead::Missing;
    const auto text = fs::readFile(path);
    if (!text) return CacheRead::Unreadable;
    const auto reply = decodeReply(*text, pack, operation);
    // An empty table is treated as no cache at all, so an empty reply saved earlier does not hold
    // back a new fetch for six hours.
    if (!reply || (*reply)["result"].empty()) return CacheRead::Missing;
    data[pack][operation] = decodeResult((*reply)["result"]);
    return CacheRead::Loaded;
}

// The entries are cleared as well as cancelled, so a late event finds no match in onScoreReply and
// is ignored.
void cancelFetches() {
    for (auto& [op, pending] : state().fetches)
        platform::network().cancel(pending.request);
    state().fetches.clear();
}

void onScoreReply(const std::string& operation, const platform::NetworkEvent& e) {
    State& s = state();
    auto it = s.fetches.find(operation);
    if (it == s.fetches.end() || it->second.request.id != e.requestId) return;
    const int pack = it->second.pack;
    // The entry goes before the view is called, since the view may start a new fetch for the same
    // operation from its callback. The pack is copied out first because erasing destroys it.
    s.fetches.erase(it);
    if (e.isError) {
        LOGGER.debug(kTag, "network error: ", e.response);
        callback("error");
        return;
    }
    const auto reply = decodeReply(e.response, pack, operation);
    if (!reply) {
        LOGGER.debug("Game", "Failed to json decode event.response.");
        callback("error");
        return;
    }
    const json& result = (*reply)["result"];
    // An empty table is only logged: it is stored and the view is still told "show". The next
    // unforced getData finds no rows for its level and fetches again.
    if (result.empty()) LOGGER.error(kTag, "Leaderboards result table is empty.");
    data[pack][operation] = decodeResult(result);
    const fs::Path path = cachePath(pack, operation);
    // The reply is saved as received, not as repaired, so readCache can check its pack and
    // operation and repair the rows against the cars and drivers known then.
    if (fs::writeFileAtomic(path, e.response)) setModified(path, platform::clock().epochSeconds());
    else LOGGER.warning(kTag, "The leaderboard cache file could not be written: ", path.filename().string());
    callback("show");
}

// Starts one fetch and records it under its operation. The callback captures the operation by
// value because it runs after this call has returned.
void fetch(const std::string& operation, int pack) {
    std::string url = EngineConfig.scoreFetcherURL + "?p=" + std::to_string(pack);
    if (operation == "top") {
        url += "&lm=" + std::to_string(topEntryCount) + "&o=top";
    } else {
        // Asks for 50 rows above the player and 3 below; the limit of 54 is those plus the
        // player's own row.
        url += "&u=" + std::to_string(db_idV2) + "&lm=" + std::to_string(overallLimit) +
               "&a=" + std::to_string(overallAboveCount) + "&b=" + std::to_string(overallBelowCount) + "&o=all";
    }
    Pending p;
    p.pack = pack;
    p.operation = operation;
    p.request = platform::network().request(url, "GET", [operation](const platform::NetworkEvent& e) {
        if (e.ended()) onScoreReply(operation, e);
    });
    state().fetches[operation] = p;
    callback("fetch");
}

// --- best-time reports -------------------------------------------------------------------------------

fs::Path pendingPath() {
    return fs::baseDir(fs::BaseDir::Documents) / kPendingFile;
}

// Loads the queue left by an earlier run, once. A missing or damaged file leaves the queue empty
// and is not read again until reset().
void readReports() {
    State& s = state();
    if (s.reportsRead) return;
    s.reportsRead = true;
    const fs::Path path = pendingPath();
    if (!fs::exists(path)) return;
    const auto text = fs::readFile(path);
    const json list = text ? json::parse(*text, nullptr, false) : json();
    if (!list.is_array()) {
        LOGGER.warning(kTag, "The pending best-time reports could not be read; they are dropped.");
        return;
    }
    for (const json& u : list) {
        // Only the service's own report address is ever requested from this file.
        if (u.is_string() && u.get<std::string>().rfind(EngineConfig.statsURL, 0) == 0 &&
            s.reports.size() < kMaxPendingReports)
            s.reports.push_back(u.get<std::string>());
    }
}

// Writes the whole queue each time. If that fails, the reports stay in memory and are still sent
// during this run.
void writeReports() {
    if (!fs::writeFileAtomic(pendingPath(), json(state().reports).dump()))
        LOGGER.warning(kTag, "The pending best-time reports could not be saved.");
}

// Declared ahead because pump and onReportEnded call each other: a finished report starts the next
// one.
void pump();

void onReportEnded(const std::string& url, const platform::NetworkEvent& e) {
    State& s = state();
    // After cancelNetworkRequests the stored id no longer matches, so a late event can't remove a
    // report from the queue.
    if (s.upload.id != e.requestId) return;
    // Cleared before anything else, since pump does nothing while an upload is set. After a
    // failure the queue rests instead of retrying at once; the next submitData or resendPending
    // starts it again.
    s.upload = {};
    s.uploadUrl.clear();
    // A server in trouble has not taken the time; a refusal (4xx) would be refused again.
    if (e.isError || e.status >= 500) {
        LOGGER.warning(kTag, "highscore reporting failed");
        return; // kept on disk for the next start or the next visit to the board
    }
    LOGGER.debug(kTag, "highscore reporting done");
    // Removed by value, not by taking the front: submitData may have dropped the front at the cap
    // while this report was under way.
    std::erase(s.reports, url);
    writeReports();
    // erase returns how many entries it removed, so the view is notified only for a URL it asked
    // about, and once for each such request set.
    if (s.notifyOnSubmit.erase(url) && s.view.callbackOnSubmit) s.view.callbackOnSubmit();
    pump();
}

// Sends the oldest report and leaves it in the queue until onReportEnded removes it, so one
// interrupted in flight is sent again later.
void pump() {
    State& s = state();
    if (s.upload || s.reports.empty()) return;
    const std::string url = s.reports.front();
    LOGGER.debug(kTag, "Reporting highscore to URL: ", url);
    s.uploadUrl = url;
    // The player's secret goes on at sending, so it is never part of the report kept on disk.
    s.upload =
        platform::network().request(withUserSecret(url), "GET", [url](const platform::NetworkEvent& e) {
            if (e.ended()) onReportEnded(url, e);
        });
}

} // namespace

// Pack 3 with "top" gives "leaderboard_3_top.json", so the two lists of a pack are cached and
// expire separately.
std::string cacheFileName(int pack, const std::string& operation) {
    return "leaderboard_" + std::to_string(pack) + "_" + operation + ".json";
}

std::optional<int> packNumber(const std::string& appID) {
    firstLoad();
    const auto& numbers = state().packNumbers;
    auto it = numbers.find(appID);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
}

// Replaces the callbacks and the accepted names but leaves `data` alone. Rows already decoded keep
// the car and driver they were given then.
void init(InitParams params) {
    firstLoad();
    State& s = state();
    s.view = std::move(params);
    s.knownCars.clear();
    s.knownDrivers.clear();
    for (const CarEntry& c : CarConfig.cars)
        s.knownCars.insert(carAssetName(c));
    for (const DriverEntry& d : CarConfig.drivers)
        s.knownDrivers.insert(driverAssetName(d));
}

// Decides between showing what is held and fetching. Earlier fetches are cancelled first, so a
// reply for the previously chosen list can't reach the view after this call.
void getData(const std::string& dataSource, const std::string& appID, int levelID, bool forceUpdate) {
    firstLoad();
    cancelFetches();
    const std::string level = std::to_string(levelID);
    // Zero stands for no recorded time on this level. The "all" list is built around the player,
    // so without a time it ends as "unranked", even when an update is forced.
    double best = 0;
    if (auto pack = carLevelProgress.find(appID); pack != carLevelProgress.end())
        if (auto rec = pack->second.find(level); rec != pack->second.end()) best = rec->second.time;
    if (dataSource == "all" && best <= 0) {
        callback("unranked");
        return;
    }
    const auto number = packNumber(appID);
    if (!number) {
        LOGGER.warning(kTag, "No leaderboard for a pack without a number: ", appID);
        callback("error");
        return;
    }
    const int P = *number;
    bool due = forceUpdate;
    bool found = false;
    if (!forceUpdate) {
        // readCache fills this same inner map. References into a std::map survive insertions, so
        // `byOp` sees the rows it loads.
        auto& byOp = data[P];
        if (!byOp.count(dataSource)) {
            switch (readCache(P, dataSource)) {
            case CacheRead::Missing: due = true; break;
            case CacheRead::Unreadable: break;
            case CacheRead::Loaded: break;
            }
        }
        if (auto d = byOp.find(dataSource); d != byOp.end()) {
            auto rowsIt = d->second.find(level);
            if (rowsIt == d->second.end() || rowsIt->second.empty()) {
                due = true;
            } else {
                found = true;
                LeaderboardRows& rows = rowsIt->second;
                if (dataSource == "all" || best > 0) {
                    // `stored` is where the list has the player, `actual` is the first place held
                    // by someone slower than the player's present best, which is where the player
                    // now belongs.
                    std::optional<int> stored;
                    for (const auto& [pos, row] : rows)
                        if (row.id == static_cast<double>(db_idV2)) {
                            stored = pos;
                            break;
                        }
                    // The player's own row never counts as slower than the player: the board keeps
                    // their best rounded up to a whole millisecond.
                    std::optional<int> actual;
                    for (const auto& [pos, row] : rows)
                        if (row.time > best && row.id != static_cast<double>(db_idV2)) {
                            actual = pos;
                            break;
                        }
                    // "all" rows without the player are of no use, and a best that beats a row
                    // within the top ten makes the "top" list out of date. Both are fetched again;
                    // otherwise the list is corrected in place.
                    if (dataSource == "all" && !stored) {
                        due = true;
                    } else if (dataSource == "top" && actual && *actual <= topEntryCount) {
                        due = true;
                    } else if (stored) {
                        // Copied before the shift below overwrites its slot.
                        const LeaderboardRow mine = rows[*stored];
                        LeaderboardRow moved = mine;
                        // The time can only go down. With 1300 stored and a best of 1234.2 the row
                        // shows 1235; a stored 1200 stays.
                        moved.time = std::min(mine.time, std::ceil(best));
                        if (actual && *actual < *stored) {
                            // Moves the rows between the two places down by one, from the bottom
                            // up so that none is overwritten before it is copied. With the player
                            // stored at 5 and belonging at 3, row 4 goes to 5, row 3 to 4 and the
                            // player to 3. A gap in the positions moves along as a gap.
                            for (int i = *stored; i > *actual; --i) {
                                auto prev = rows.find(i - 1);
                                if (prev != rows.end()) rows[i] = prev->second;
                                else rows.erase(i);
                            }
                            rows[*actual] = moved;
                        } else {
                            rows[*stored] = moved;
                        }
                    }
                }
            }
        }
    }
    // A due fetch wins over rows already found: the view hears "fetch" now and "show" or "error"
    // when the reply arrives.
    if (due) {
        fetch(dataSource, P);
        return;
    }
    callback(found ? "show" : "error");
}

// Without a row of the player's the list is left as it is. Rows between the top ten and the player
// are kept as well; only the tail is cut.
void cleanupData(LeaderboardRows& rows) {
    std::optional<int> player;
    for (const auto& [pos, row] : rows)
        if (row.id == static_cast<double>(db_idV2)) {
            player = pos;
            break;
        }
    if (!player || rows.empty()) return;
    const int max = rows.rbegin()->first;
    // The first position to drop. A player at 2 gives max(11, 6) = 11, so the top ten stay whole;
    // a player at 40 gives 44, which keeps 41 to 43.
    const int from = std::max(topEntryCount + 1, *player + overallBelowCount + 1);
    if (max > topEntryCount && from <= max) rows.erase(rows.lower_bound(from), rows.end());
}

// The saved queue is read first, or writing it below would lose the reports of earlier runs. A URL
// already waiting is not queued twice but can still be marked for notification. At the cap the
// oldest report gives way.
void submitData(const std::string& url, bool initiateDownload) {
    readReports();
    State& s = state();
    if (std::find(s.reports.begin(), s.reports.end(), url) == s.reports.end()) {
        if (s.reports.size() >= kMaxPendingReports) s.reports.erase(s.reports.begin());
        s.reports.push_back(url);
        writeReports();
    }
    if (initiateDownload) s.notifyOnSubmit.insert(url);
    pump();
}

void resendPending() {
    readReports();
    pump();
}

// Besides the fetches this stops the report being sent. That report stays in the queue and on
// disk, and the next submitData or resendPending sends it again.
void cancelNetworkRequests() {
    cancelFetches();
    State& s = state();
    if (s.upload) platform::network().cancel(s.upload);
    s.upload = {};
    s.uploadUrl.clear();
}

// The first call registers the setting and supplies its default. The setter returns false for an
// empty or non-text value and leaves the present code in place.
std::string& codeSetting() {
    static std::string code = [] {
        registerGlobal("developerCode", [](const json& v) {
            if (!v.is_string() || v.get<std::string>().empty()) return false;
            codeSetting() = v.get<std::string>();
            return true;
        });
        return std::string("80426");
    }();
    return code;
}

// Settable from the start, before anything asks for it.
[[maybe_unused]] const bool codeRegistered = (codeSetting(), true);

const std::string& developerCode() {
    return codeSetting();
}

// Replaces the id and name held so far and saves them. The stored secret is not touched, as
// withUserSecret chooses the developer's one by the id.
void setDeveloperIdentity() {
    db_idV2 = kDeveloperId;
    usernameV2 = kDeveloperName;
    UserData::save();
}

// Requests are cancelled first, while the State still holds their handles. The pending file stays
// on disk and is read again at the next submitData or resendPending.
void reset() {
    cancelNetworkRequests();
    state() = State{};
    data.clear();
    bundledPack.clear();
}

} // namespace game::LeaderboardDataHandler
