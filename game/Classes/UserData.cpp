/*
 * Moves the player's saved state between the game's global variables and one JSON file in the
 * documents directory. Start-up sets new-install values first, then loads the file over them key
 * by key, so that one damaged key costs only its own value. A file that does not decode to an
 * object is renamed aside, while one that cannot be opened blocks saving until defaults are set or
 * a load starts again. Loading order matters: downloaded packs extend the car catalogue before
 * ownership and the chosen car and driver are checked against it. Saving builds a single object
 * from the same globals and replaces the file in one step.
 */
#include "Classes/UserData.hpp"

#include "Classes/Globals.hpp"
#include "Configs/CarConfig.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Uuid.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

namespace game {

namespace {

constexpr const char* kTag = "Core";
// Just under 2^53 (about 9.007e15), so a whole number in this range passes through a double in
// `wholeNumber` without losing a digit.
constexpr long long kMaxWhole = 9000000000000000LL;
using json = nlohmann::json;

// Built on first use and empty until `setPackSettingsLookup` runs; `addPackCarsAndDrivers` tests
// for that before calling it.
UserData::PackSettingsLookup& packLookup() {
    static UserData::PackSettingsLookup lookup;
    return lookup;
}

// One flag per car in catalogue order: prices 0, 500, 0 give true, false, true. The catalogue is
// read at the moment of the call, so cars added by packs count only after `addPackCarsAndDrivers`.
std::vector<bool> ownedByPrice() {
    std::vector<bool> owned;
    for (const auto& c : CarConfig.cars)
        owned.push_back(c.price == 0);
    return owned;
}

std::vector<bool> driversOwnedByPrice() {
    std::vector<bool> owned;
    for (const auto& d : CarConfig.drivers)
        owned.push_back(d.selectScene.price == 0);
    return owned;
}

// Only logs. The typed readers call it in a comma expression, `return wrongType(key),
// std::nullopt`, which warns first and then returns nothing.
void wrongType(const char* key) {
    LOGGER.warning(kTag, std::string(UserData::kFileName) + ": key \"" + key +
                             "\" has the wrong type, using its default");
}

// An empty map and an empty list look alike in the file: either stands for an empty container.
bool isEmptyContainer(const json& v) {
    // `empty()` alone is also true for a JSON null, so the value must first be known to be an
    // object or a list.
    return v.is_structured() && v.empty();
}

// Typed reads. Each gives nothing when the key is absent or of the wrong type (after a warning), so
// that the caller applies the key-absent value and every other key still loads.
const json* field(const json& data, const char* key) {
    // The pointer leads into `data` and holds only while that object lives unchanged. A key stored
    // as null is present, so the typed readers report it as a wrong type and not as absent.
    auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

std::optional<bool> readBool(const json& data, const char* key) {
    const json* v = field(data, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) return wrongType(key), std::nullopt;
    return v->get<bool>();
}

// Accepts numbers within 9e15 of zero and rounds fractions down: 2.7 gives 2 and -2.5 gives -3.
// The range is tested on the double first, so that none of the conversions below can overflow.
std::optional<long long> wholeNumber(const json& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
    if (v.is_number_float()) return static_cast<long long>(std::floor(d));
    return v.is_number_unsigned() ? static_cast<long long>(v.get<unsigned long long>()) : v.get<long long>();
}

// Both bounds are allowed values. A number outside them is refused with the wrong-type warning,
// unlike in `readCounter`, which holds it to the nearest bound.
std::optional<long long> readInteger(const json& data, const char* key, long long lo, long long hi) {
    const json* v = field(data, key);
    if (!v) return std::nullopt;
    auto n = wholeNumber(*v);
    if (!n || *n < lo || *n > hi) return wrongType(key), std::nullopt;
    return n;
}

std::optional<int> readInt(const json& data, const char* key) {
    // With the limits of int as bounds, the narrowing cast below cannot change the value.
    auto n = readInteger(data, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

// A saved counter: a number outside the counter's range is held to it rather than refused, so that a
// large balance is kept and a damaged one cannot wrap.
std::optional<int> readCounter(const json& data, const char* key) {
    const json* v = field(data, key);
    if (!v) return std::nullopt;
    // A NaN would pass through the clamp below unchanged, and converting it to an integer is
    // undefined.
    if (!v->is_number() || std::isnan(v->get<double>())) return wrongType(key), std::nullopt;
    const long long top = UserData::kCounterMax;
    long long n = 0;
    bool inRange = true;
    // Has to come before the signed test, because the library's `is_number_integer` is true for
    // unsigned values as well. Read as signed, a value above the signed maximum would turn
    // negative and be held to 0 instead of the top.
    if (v->is_number_unsigned()) {
        inRange = v->get<unsigned long long>() <= static_cast<unsigned long long>(top);
        n = inRange ? static_cast<long long>(v->get<unsigned long long>()) : top;
    } else if (v->is_number_integer()) {
        n = std::clamp<long long>(v->get<long long>(), 0, top);
        // A value the clamp left alone was in range; -5 has become 0 here and is reported.
        inRange = n == v->get<long long>();
    } else {
        const double d = v->get<double>();
        inRange = d >= 0 && d <= static_cast<double>(top);
        // Clamping before the cast makes even 1e30 convertible; 12.9 becomes 12.
        n = static_cast<long long>(std::floor(std::clamp(d, 0.0, static_cast<double>(top))));
    }
    if (!inRange)
        LOGGER.warning(kTag, std::string(UserData::kFileName) + ": key \"" + key +
                                 "\" is out of range, held to " + std::to_string(n));
    return static_cast<int>(n);
}

// An empty text counts as a stored value. A caller that cannot use one tests for it, as `apply`
// does with the installation id.
std::optional<std::string> readString(const json& data, const char* key) {
    const json* v = field(data, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) return wrongType(key), std::nullopt;
    return v->get<std::string>();
}

// All or nothing: [true, null, false] gives true, false, false, but one number or text among the
// elements discards the whole list. A stored empty list comes back as an empty list, which callers
// can tell from an absent key.
std::optional<std::vector<bool>> readBoolList(const json& data, const char* key) {
    const json* v = field(data, key);
    if (!v) return std::nullopt;
    if (isEmptyContainer(*v)) return std::vector<bool>{};
    if (!v->is_array()) return wrongType(key), std::nullopt;
    std::vector<bool> out;
    for (const auto& e : *v) {
        // Holes in a list are stored as null: not owned.
        if (e.is_null())
            out.push_back(false);
        else if (e.is_boolean())
            out.push_back(e.get<bool>());
        else
            return wrongType(key), std::nullopt;
    }
    return out;
}

// The entries of a map that older writers may have stored as a list: a list's positions count from 1.
std::vector<std::pair<std::string, const json*>> mapEntries(const json& v) {
    // The pointers lead into `v`, which must outlive the result. Null elements of a list are
    // skipped but still counted: [a, null, b] gives "1" for a and "3" for b. A value that is
    // neither object nor list has no entries.
    std::vector<std::pair<std::string, const json*>> out;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            out.emplace_back(it.key(), &it.value());
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i)
            if (!v[i].is_null()) out.emplace_back(std::to_string(i + 1), &v[i]);
    }
    return out;
}

// Only a value that is not an object loses the record. A field that is missing or unusable keeps
// the default from `LevelProgress`, so a negative time reads as 0, which means no best time yet.
std::optional<LevelProgress> progressFromJson(const json& v, const std::string& where) {
    if (!v.is_object()) {
        LOGGER.warning(kTag, "Progress record " + where + " is not a record, dropped");
        return std::nullopt;
    }
    LevelProgress p;
    if (auto t = v.find("time");
        t != v.end() && t->is_number() && std::isfinite(t->get<double>()) && t->get<double>() >= 0)
        p.time = t->get<double>();
    if (auto g = v.find("gem"); g != v.end() && g->is_array()) {
        // Stops at the shorter of the two lists: extra elements are ignored, and gems beyond a
        // short list stay untaken, as does an element that is not a boolean.
        for (size_t i = 0; i < g->size() && i < p.gem.size(); ++i)
            p.gem[i] = (*g)[i].is_boolean() && (*g)[i].get<bool>();
    } else {
        LOGGER.warning(kTag, "Progress record " + where + " has no gem list, five untaken gems assumed");
    }
    if (auto c = v.find("car"); c != v.end() && c->is_string() && isSafeName(c->get<std::string>()))
        p.car = c->get<std::string>();
    if (auto d = v.find("driver"); d != v.end() && d->is_string() && isSafeName(d->get<std::string>()))
        p.driver = d->get<std::string>();
    return p;
}

json progressToJson(const LevelProgress& p) {
    json gemList = json::array();
    for (bool g : p.gem)
        gemList.push_back(g);
    json j = {{"gem", gemList}, {"car", p.car}, {"driver", p.driver}};
    // Whole times are written as whole numbers, as older files hold them.
    if (p.time == std::floor(p.time) && std::fabs(p.time) < 9e15)
        j["time"] = static_cast<long long>(p.time);
    else
        j["time"] = p.time;
    return j;
}

// Relies on `apply` having put the built-in levels in place: every early return leaves them
// standing. The stored entries are gathered in a separate list and replace the built-in ones only
// when at least one is valid.
void loadLevels(const json& data) {
    const json* v = field(data, "levels");
    if (!v) return;
    if (!v->is_array() && !isEmptyContainer(*v)) return wrongType("levels");
    std::vector<LevelEntry> list;
    for (const auto& e : *v) {
        if (auto entry = levelEntryFromJson(e))
            list.push_back(*entry);
        else
            LOGGER.warning(kTag, "A level entry without an id was dropped");
    }
    // An empty level list would leave the level screen with nothing to tap.
    if (list.empty()) {
        LOGGER.warning(kTag, "The saved level list is empty, using the built-in levels");
        return;
    }
    levels = std::move(list);
}

// Appends to the global list, so the caller clears it first. A bad record is dropped alone and the
// remaining ones still load.
void loadDownloadedPacks(const json& data) {
    const json* v = field(data, "downloadedAppIDs");
    if (!v) return;
    if (!v->is_array() && !isEmptyContainer(*v)) return wrongType("downloadedAppIDs");
    for (const auto& e : *v) {
        // A non-object has no members to search, so `end()` stands in for it. The condition below
        // tests the object, the presence of the id and its type in that order, because each later
        // test needs the earlier ones to hold.
        auto id = e.is_object() ? e.find("id") : e.end();
        // Pack ids become folder names under the documents directory.
        if (!e.is_object() || id == e.end() || !id->is_string() || !isSafeName(id->get<std::string>())) {
            LOGGER.warning(kTag, "A downloaded pack record without a valid id was dropped");
            continue;
        }
        // The pack is kept even when its level count is unusable; the count then stays 0. The
        // accepted range of 0 to 99999 also fits the cast to int.
        DownloadedPack pack{id->get<std::string>(), 0};
        if (auto n = e.find("levelCount"); n != e.end())
            if (auto count = wholeNumber(*n); count && *count >= 0 && *count < 100000)
                pack.levelCount = int(*count);
        downloadedAppIDs.push_back(std::move(pack));
    }
}

// A field that is missing or not text stays empty and the experiment is still kept, whereas an
// entry that is not an object is skipped without a warning.
void loadExperiments(const json& data) {
    const json* v = field(data, "abExperiments");
    if (!v) return;
    if (!v->is_object() && !isEmptyContainer(*v)) return wrongType("abExperiments");
    for (const auto& [package, e] : mapEntries(*v)) {
        if (!e->is_object()) continue;
        AbExperiment x;
        if (auto n = e->find("experimentName"); n != e->end() && n->is_string())
            x.experimentName = n->get<std::string>();
        if (auto f = e->find("filename"); f != e->end() && f->is_string()) x.filename = f->get<std::string>();
        // The file name is looked up in the caches folder.
        if (!x.filename.empty() && !isSafeName(x.filename)) {
            LOGGER.warning(kTag, "An experiment with an unsafe file name was dropped:", package);
            continue;
        }
        abExperiments[package] = std::move(x);
    }
}

// Walks from pack to level to record. The outer level must be an object, as its keys are pack ids,
// but the levels of a pack may also be a list: [r1, null, r3] fills levels "1" and "3".
void loadProgress(const json& data) {
    const json* v = field(data, "carLevelProgress");
    if (!v) return;
    if (!v->is_object() && !isEmptyContainer(*v)) return wrongType("carLevelProgress");
    for (const auto& [pack, levelsOfPack] : mapEntries(*v)) {
        if (!isSafeName(pack) || !levelsOfPack->is_structured()) {
            LOGGER.warning(kTag, "Progress of pack \"" + pack + "\" dropped");
            continue;
        }
        // Creates the pack's entry here, so it exists even when every record below is dropped.
        auto& records = carLevelProgress[pack];
        for (const auto& [level, record] : mapEntries(*levelsOfPack))
            if (auto p = progressFromJson(*record, pack + "/" + level)) records[level] = *p;
    }
}

// Extends the catalogue with the cars and drivers of downloaded packs. It must run after
// `loadDownloadedPacks`, which supplies the ids, and before `loadOwned`, whose price-based lists
// cover the catalogue as it stands then. A pack for which the lookup gives no object adds nothing.
void addPackCarsAndDrivers() {
    if (!packLookup()) return;
    for (const auto& pack : downloadedAppIDs) {
        const json* settings = packLookup()(pack.id);
        if (!settings || !settings->is_object()) continue;
        CarConfig.addEntries(*settings, pack.id);
    }
}

void loadOwned(const json& data) {
    auto cars = readBoolList(data, "unlockedVehicles");
    // A stored empty list is used as it is and does not fall back to prices; the check for an
    // owned car below then catches it.
    unlockedVehicles = cars ? *cars : ownedByPrice();
    auto drivers = readBoolList(data, "unlockedDrivers");
    unlockedDrivers = drivers ? *drivers : driversOwnedByPrice();
    // Without a single owned car the race has nothing to start with.
    if (std::find(unlockedVehicles.begin(), unlockedVehicles.end(), true) == unlockedVehicles.end()) {
        LOGGER.warning(kTag, "No owned car in the saved list, the free cars are owned again");
        auto free = ownedByPrice();
        // Only ever grows the list, so the loop below stays within bounds and flags beyond the
        // free list's length are kept.
        if (unlockedVehicles.size() < free.size()) unlockedVehicles.resize(free.size(), false);
        for (size_t i = 0; i < free.size(); ++i)
            unlockedVehicles[i] = unlockedVehicles[i] || free[i];
    }
}

// Applies a decoded object: each key its stored value, or its key-absent value.
void apply(const json& data) {
    // Has to precede `loadLevels`, which leaves this list in place when the file has no usable
    // one.
    levels = GameConfig.levels;
    loadLevels(data);
    rateApp = readBool(data, "rateApp").value_or(false);
    // The key-absent values are not all the new-install ones: `numberOfLaunches` is 1 here but 0
    // in `setDefaults`, and `carLeaderboardsEnabled` is false here but true there.
    numberOfLaunches = readCounter(data, "numberOfLaunches").value_or(1);
    cumulativeSecondsPlayed = readInteger(data, "cumulativeSecondsPlayed", -kMaxWhole, kMaxWhole).value_or(0);
    noRatingSecondsPlayed = readInteger(data, "noRatingSecondsPlayed", -kMaxWhole, kMaxWhole).value_or(0);
    musicSetting = readBool(data, "musicSetting").value_or(true);
    soundSetting = readBool(data, "soundSetting").value_or(true);
    sessions = readCounter(data, "sessions").value_or(1);
    auto uuid = readString(data, "uuid");
    // An empty stored id is replaced as well. The new id reaches the file only with the next save.
    UUID = uuid && !uuid->empty() ? *uuid : UserData::newUUID();
    // The loaders add to what is already in the global containers, so each container is cleared
    // first; a second load would otherwise mix in entries of the first.
    downloadedAppIDs.clear();
    loadDownloadedPacks(data);
    abExperiments.clear();
    loadExperiments(data);
    carIndex = readInt(data, "carIndex").value_or(1);
    driverIndex = readInt(data, "driverIndex").value_or(1);
    autosaveGhost = readBool(data, "autosaveGhost").value_or(true);
    gems = readCounter(data, "gems").value_or(0);
    maxLevel = readCounter(data, "maxLevel").value_or(0);
    usernameV2 = readString(data, "usernameV2").value_or("NotSet");
    // Older files hold the id as text; a text that is no number leaves no id.
    db_idV2 = 0;
    if (const json* id = field(data, "db_idV2")) {
        std::optional<long long> n = wholeNumber(*id);
        if (!n && id->is_string()) {
            const std::string& s = id->get_ref<const std::string&>();
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            // The whole text has to be a number: "12345" gives 12345, but "12a" stops at the
            // letter and leaves the id at 0 with a warning. The size limit keeps the cast within
            // range.
            if (!s.empty() && end && *end == '\0' && std::isfinite(d) && std::fabs(d) < 9e15)
                n = static_cast<long long>(d);
        }
        if (n)
            db_idV2 = *n;
        else
            wrongType("db_idV2");
    }
    db_secretV2 = readString(data, "db_secretV2").value_or("");
    carLevelProgress.clear();
    loadProgress(data);
    carLeaderboardsEnabled = readBool(data, "carLeaderboardsEnabled").value_or(false);
    raceCount = readCounter(data, "raceCount").value_or(0);
    addPackCarsAndDrivers();
    loadOwned(data);
    // A choice the catalogue no longer has (a damaged file, a pack gone) would refuse every race.
    if (!CarConfig.cars.empty() && !CarConfig.car(carIndex)) {
        LOGGER.warning(kTag,
                       "Saved car " + std::to_string(carIndex) + " is not in the catalogue, car 1 chosen");
        carIndex = 1;
    }
    // With an empty catalogue the stored index is left alone, since there is no entry to choose
    // instead.
    if (!CarConfig.drivers.empty() && !CarConfig.driver(driverIndex)) {
        LOGGER.warning(kTag, "Saved driver " + std::to_string(driverIndex) +
                                 " is not in the catalogue, driver 1 chosen");
        driverIndex = 1;
    }
}

platform::fs::Path filePath() {
    return platform::fs::baseDir(platform::fs::BaseDir::Documents) / UserData::kFileName;
}

// Set when "data.json" stands there but could not be opened: it may hold a good save, so this run
// writes nothing over it.
bool& saveRefused() {
    // Cleared by `setDefaults` and at the start of each `load`, set only by `load`, and tested by
    // `save`.
    static bool refused = false;
    return refused;
}

// A rescued copy's name after the prefix: "<yyyymmdd>-<hhmmss>" and, for a later one in the same
// second, "-<n>". Gives the stamp and n (1 without a suffix), or nothing for another name.
std::optional<std::pair<std::string, long>> rescuedStamp(const std::string& name) {
    const std::string prefix = std::string(UserData::kCorruptFileName) + "-";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    std::string rest = name.substr(prefix.size());
    if (rest.size() < 15) return std::nullopt;
    // Eight characters of date, a dash and six of time make 15. Their digits are not checked, only
    // the length.
    std::string stamp = rest.substr(0, 15);
    long n = 1;
    if (rest.size() > 15) {
        // At most 25 characters leave no more than nine for the number, so it fits even a 32-bit
        // long.
        if (rest[15] != '-' || rest.size() > 25) return std::nullopt;
        char* end = nullptr;
        n = std::strtol(rest.c_str() + 16, &end, 10);
        // The first copy of a second has no suffix, so "-1" is not a name this code writes. A bare
        // trailing dash parses as 0 and is refused here too.
        if (!end || *end != '\0' || n < 2) return std::nullopt;
    }
    return std::make_pair(stamp, n);
}

// Fixed-width fields, largest unit first, make text order the same as time order, which the sort
// in `rescuedCopies` depends on. UTC keeps that order across time zone changes.
std::string utcStamp(double epochSeconds) {
    std::time_t t = static_cast<std::time_t>(std::floor(epochSeconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

void moveAside(const platform::fs::Path& file, const std::string& why) {
    const auto folder = file.parent_path();
    // Side by side, named by the time they were found, so that a second damaged file keeps the first.
    const std::string stamp = utcStamp(platform::clock().epochSeconds());
    long n = 1;
    // Takes one more than the highest number already used in this second: with an unsuffixed copy
    // and a "-2" present, the new one becomes "-3" and overwrites neither.
    for (const auto& copy : UserData::rescuedCopies())
        if (auto s = rescuedStamp(copy.filename().string()); s && s->first == stamp)
            n = std::max(n, s->second + 1);
    std::string name =
        std::string(UserData::kCorruptFileName) + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    bool moved = platform::fs::moveFile(file, folder / name);
    LOGGER.error(kTag, std::string(UserData::kFileName) + " cannot be read (" + why + ")" +
                           (moved ? ", moved to " + name : "") + "; starting from new-install values");
    // Listed again after the move, so that the new copy counts towards the limit.
    auto copies = UserData::rescuedCopies();
    // The list runs oldest first, so with five copies and a limit of three, indexes 0 and 1 are
    // removed. The limit is added on the left because subtracting it from an unsigned size would
    // wrap when there are fewer copies.
    for (std::size_t i = 0; i + UserData::kRescuedCopies < copies.size(); ++i)
        if (platform::fs::removeFile(copies[i]))
            LOGGER.warning(kTag, "Removed the oldest rescued copy " + copies[i].filename().string());
}

} // namespace

// Adding 50 to 999999990 gives 999999999, and taking 25 from 10 gives 0. With both inputs clamped
// first, the sum stays below 2000000000.
int UserData::addToCounter(long long value, long long delta) {
    // Both sides are ints in practice; held apart so that neither the sum nor the result can wrap.
    value = std::clamp<long long>(value, 0, kCounterMax);
    delta = std::clamp<long long>(delta, -kCounterMax, kCounterMax);
    return static_cast<int>(std::clamp<long long>(value + delta, 0, kCounterMax));
}

// Compares plain ASCII ranges, so the result does not depend on the locale and accented letters
// are refused. Path separators fail too, which keeps a name within its folder; "a..b" passes, as
// only the exact names "." and ".." are special.
bool isSafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

namespace UserData {

// Has to be set before `load` to have an effect on it; a later change counts only from the next
// load.
void setPackSettingsLookup(PackSettingsLookup lookup) {
    packLookup() = std::move(lookup);
}

std::string newUUID() {
    return platform::makeUuid();
}

// Also lifts the block on saving. The owned lists come from the catalogue as it stands at the
// call.
void setDefaults() {
    saveRefused() = false;
    levels = GameConfig.levels;
    rateApp = false;
    numberOfLaunches = 0;
    cumulativeSecondsPlayed = 0;
    noRatingSecondsPlayed = 0;
    musicSetting = true;
    soundSetting = true;
    sessions = 1;
    UUID = newUUID();
    downloadedAppIDs.clear();
    abExperiments.clear();
    carIndex = 1;
    driverIndex = 1;
    autosaveGhost = true;
    gems = 0;
    maxLevel = 0;
    usernameV2 = "NotSet";
    db_idV2 = 0;
    db_secretV2.clear();
    unlockedVehicles = ownedByPrice();
    unlockedDrivers = driversOwnedByPrice();
    carLevelProgress.clear();
    carLeaderboardsEnabled = true;
    raceCount = 0;
    // The scroll positions are not part of the saved object, so a load leaves them as set here.
    scrollPositionX = 0;
    scrollPositionY = 0;
}

// The defaults must come first: `load` returns without touching the saved globals when the file is
// missing, out of reach, empty or undecodable, and counts on usable values being there.
void init() {
    setDefaults();
    load();
}

std::vector<platform::fs::Path> rescuedCopies() {
    const auto folder = platform::fs::baseDir(platform::fs::BaseDir::Documents);
    std::vector<std::pair<std::pair<std::string, long>, platform::fs::Path>> found;
    for (const auto& name : platform::fs::listDirectory(folder))
        if (auto s = rescuedStamp(name)) found.push_back({*s, folder / name});
    // Orders by stamp and then by number as a number, so "-10" follows "-9"; sorting the plain
    // names would put it before "-2".
    std::sort(found.begin(), found.end());
    std::vector<platform::fs::Path> out;
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return out;
}

void load() {
    auto path = filePath();
    saveRefused() = false;
    // A save that stopped between writing and renaming left its temporary file; the old file stands.
    platform::fs::removeLeftoverTemporaries(path);
    auto read = platform::fs::readFileChecked(path);
    using platform::fs::ReadFailure;
    // Both checks must agree that nothing is there before a new file is written. If they differ,
    // control falls through to the branch that leaves the file alone.
    if (read.failure == ReadFailure::Missing && !platform::fs::exists(path)) {
        save();
        return;
    }
    if (!read.content) {
        // Not damaged, only out of reach: moving it aside or saving over it could lose a good save.
        saveRefused() = true;
        LOGGER.error(kTag, std::string(kFileName) + " cannot be opened (" + read.reason +
                               "); it is left in place and not written in this run; starting from "
                               "new-install values");
        return;
    }
    auto content = std::move(read.content);
    if (content->find_first_not_of(" \t\r\n") == std::string::npos) {
        // Nothing to rescue; the next save replaces it.
        LOGGER.error(kTag, std::string(kFileName) + " is empty; starting from new-install values");
        return;
    }
    // The last argument turns exceptions off: text that fails to parse gives a discarded value,
    // which is tested before anything else is asked of it.
    json data = json::parse(*content, nullptr, false);
    if (data.is_discarded()) return moveAside(path, "not valid JSON");
    if (!data.is_object())
        return moveAside(path, std::string("a JSON ") + data.type_name() + ", not an object");
    apply(data);
}

json toJson() {
    // Play time of this run is added at each save; the globals keep the value of the run's start.
    std::int64_t played =
        static_cast<std::int64_t>(std::floor(platform::clock().epochSeconds())) - sessionTimeStamp;
    // A device clock set back during the run would otherwise lower the stored totals.
    if (played < 0) played = 0;
    // Declared as a list from the start, because a default json value is null and would be written
    // as such when there are no entries. The containers below follow the same rule.
    json levelList = json::array();
    for (const auto& l : levels)
        levelList.push_back(levelEntryToJson(l));
    json packs = json::array();
    for (const auto& p : downloadedAppIDs)
        packs.push_back({{"id", p.id}, {"levelCount", p.levelCount}});
    json experiments = json::object();
    for (const auto& [package, x] : abExperiments)
        experiments[package] = {{"experimentName", x.experimentName}, {"filename", x.filename}};
    json progress = json::object();
    for (const auto& [pack, records] : carLevelProgress) {
        json perLevel = json::object();
        for (const auto& [level, p] : records)
            perLevel[level] = progressToJson(p);
        progress[pack] = perLevel;
    }
    // Each key must be spelled as `apply` and its loaders read it. A new saved value needs an
    // entry here, a read there and a start value in `setDefaults`.
    return {
        {"levels", levelList},
        {"rateApp", rateApp},
        {"numberOfLaunches", numberOfLaunches},
        {"cumulativeSecondsPlayed", cumulativeSecondsPlayed + played},
        {"noRatingSecondsPlayed", noRatingSecondsPlayed + played},
        {"musicSetting", musicSetting},
        {"soundSetting", soundSetting},
        {"sessions", sessions},
        {"uuid", UUID},
        {"downloadedAppIDs", packs},
        {"abExperiments", experiments},
        {"carIndex", carIndex},
        {"driverIndex", driverIndex},
        {"autosaveGhost", autosaveGhost},
        {"gems", gems},
        {"maxLevel", maxLevel},
        {"usernameV2", usernameV2},
        {"db_idV2", db_idV2},
        {"db_secretV2", db_secretV2},
        {"unlockedVehicles", unlockedVehicles},
        {"unlockedDrivers", unlockedDrivers},
        {"carLevelProgress", progress},
        {"carLeaderboardsEnabled", carLeaderboardsEnabled},
        {"raceCount", raceCount},
    };
}

bool save() {
    if (saveRefused()) {
        LOGGER.warning(kTag, std::string(kFileName) + " was not read in this run; it is not overwritten");
        return false;
    }
    // The atomic write keeps the earlier file whole if the run ends halfway; a temporary left
    // behind is removed by the next `load`.
    if (platform::fs::writeFileAtomic(filePath(), toJson().dump())) return true;
    LOGGER.warning(kTag, std::string(kFileName) + " could not be written; the state stays in memory");
    return false;
}

} // namespace UserData

} // namespace game
