/*
 * Checks that loading the save file gives usable globals whatever the file holds, and that saving
 * never costs the player what was stored before. Each test puts a file in the documents folder,
 * calls UserData::init, which fills the globals, and then compares globals, disk and log. A fresh
 * start is played by resetGlobals followed by another init. Damaged files are moved aside as
 * rescued copies, while files that cannot be opened stay put and block saving. The write hook and
 * the pack lookup are global, so the tests that set them also clear them.
 */
#include "Classes/UserData.hpp"

#include "Configs/CarConfig.hpp"
#include "GameTestEnv.hpp"
#include "platform/fs/Files.hpp"

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace game::test {

namespace fs = platform::fs;
using json = nlohmann::json;

namespace {

// The folder is made first because a stream does not create it. Binary mode keeps the bytes as
// given, since the tests compare them with what is read back.
void write(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// The new-install values of every saved global (the installation id aside).
void expectNewInstall() {
    EXPECT_EQ(levels, GameConfig.levels);
    EXPECT_FALSE(rateApp);
    // Loading alone does not count a launch, so a new install stands at 0 here.
    EXPECT_EQ(numberOfLaunches, 0);
    EXPECT_EQ(cumulativeSecondsPlayed, 0);
    EXPECT_EQ(noRatingSecondsPlayed, 0);
    EXPECT_TRUE(musicSetting);
    EXPECT_TRUE(soundSetting);
    EXPECT_EQ(sessions, 1);
    // The id differs between installs, so only its length is checked: 32 digits and 4 hyphens.
    EXPECT_EQ(UUID.size(), 36u);
    EXPECT_TRUE(downloadedAppIDs.empty());
    EXPECT_TRUE(abExperiments.empty());
    EXPECT_EQ(carIndex, 1);
    EXPECT_EQ(driverIndex, 1);
    EXPECT_TRUE(autosaveGhost);
    EXPECT_EQ(gems, 0);
    EXPECT_EQ(maxLevel, 0);
    EXPECT_EQ(usernameV2, "NotSet");
    EXPECT_EQ(db_idV2, 0);
    EXPECT_EQ(unlockedVehicles, (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(unlockedDrivers, (std::vector<bool>{true, true, false, false, false, false, false, false}));
    EXPECT_TRUE(carLevelProgress.empty());
    EXPECT_TRUE(carLeaderboardsEnabled);
    EXPECT_EQ(raceCount, 0);
}

// One save file and what init must make of it, in memory and on disk.
struct Fixture {
    const char* name;
    std::optional<std::string> content; // nothing: no file at all
    std::function<void()> expectGlobals;
    // What must stand on disk after init: "kept" (the file untouched), "created" (a fresh save),
    // "moved" (the bytes moved to a rescued copy).
    const char* onDisk;
};

// Found by the test framework through the argument's type; it shows the row's name in place of a
// dump of its bytes.
void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.name;
}

// Lacks carLeaderboardsEnabled and numberOfLaunches, stores db_idV2 as text and has a key the game
// does not know.
const std::string kOldFile = R"({"gems": 120, "sessions": 5, "musicSetting": false, "soundSetting": false,
    "autosaveGhost": false, "uuid": "6f1c-old", "db_idV2": "57", "usernameV2": "Speedy", "maxLevel": 3,
    "carIndex": 2, "rateApp": true, "levels": {}, "downloadedAppIDs": [{"id": "se.quorvel.trundlewop2",
    "levelCount": 8}], "unknownKey": 1,
    "carLevelProgress": {"se.quorvel.trundlewop": {"1": {"time": 65230, "gem": [true, false, true, false, false],
    "car": "police", "driver": "girl"}}}})";

// Mixes good and bad values, so that one bad key can be seen not to spoil its neighbours.
const std::string kWrongTypes = R"({"gems": "lots", "musicSetting": "no", "sessions": 7, "levels": 5,
    "unlockedVehicles": [true, "yes"], "unlockedDrivers": [false, true, null], "carIndex": 1e40,
    "db_idV2": "x", "usernameV2": 3, "carLevelProgress": [], "abExperiments": "none",
    "downloadedAppIDs": [{"id": "../../etc"}, {"id": "se.quorvel.trundlewop", "levelCount": 8}],
    "carLeaderboardsEnabled": true, "uuid": 42})";

// Record "2" has no gem list and names a car and driver that are not checked against the
// catalogue; record "3" is text where an object belongs.
const std::string kNoGemList = R"({"carLeaderboardsEnabled": true, "numberOfLaunches": 9,
    "carLevelProgress": {"se.quorvel.trundlewop": {"2": {"time": 15230.5, "car": "ufo", "driver": "robot"},
    "3": "broken"}}})";

// Content that is not a JSON object is moved aside, valid JSON such as 42 included. The empty file
// is the exception: it loads as a new install and stays where it is.
const Fixture kFixtures[] = {
    {"no file", std::nullopt, expectNewInstall, "created"},
    {"empty file", "", expectNewInstall, "kept"},
    {"truncated JSON", R"({"gems": 120, "sessions": )", expectNewInstall, "moved"},
    {"a JSON array", "[1, 2, 3]", expectNewInstall, "moved"},
    {"a JSON number", "42", expectNewInstall, "moved"},
    {"before leaderboards", kOldFile,
     [] {
         // An absent key need not mean the new-install value: this one is true in a new install
         // but false for an existing file without it.
         EXPECT_FALSE(carLeaderboardsEnabled) << "an old file leads to the opt-in question";
         EXPECT_EQ(gems, 120);
         EXPECT_EQ(sessions, 5);
         // A new install has 0, but an existing file without the key counts as launched once.
         EXPECT_EQ(numberOfLaunches, 1) << "key absent";
         EXPECT_FALSE(musicSetting);
         EXPECT_FALSE(soundSetting);
         EXPECT_FALSE(autosaveGhost);
         EXPECT_TRUE(rateApp);
         EXPECT_EQ(UUID, "6f1c-old");
         // The text "57" is read as a number; text that is no number, as in the next fixture,
         // gives 0.
         EXPECT_EQ(db_idV2, 57);
         EXPECT_EQ(usernameV2, "Speedy");
         EXPECT_EQ(carIndex, 2);
         EXPECT_EQ(levels, GameConfig.levels);
         EXPECT_EQ(downloadedAppIDs, (std::vector<DownloadedPack>{{"se.quorvel.trundlewop2", 8}}));
         EXPECT_EQ(unlockedVehicles, (std::vector<bool>{true, true, false, false, false, false}));
         LevelProgress p{65230, {true, false, true, false, false}, "police", "girl"};
         EXPECT_EQ(carLevelProgress.at("se.quorvel.trundlewop").at("1"), p);
     },
     "kept"},
    {"keys of wrong types", kWrongTypes,
     [] {
         EXPECT_EQ(sessions, 7);
         EXPECT_EQ(gems, 0);
         EXPECT_TRUE(musicSetting);
         EXPECT_EQ(levels, GameConfig.levels);
         // A text entry discards the whole list and the default returns, whereas in the drivers'
         // list null merely reads as false and the list keeps its three entries.
         EXPECT_EQ(unlockedVehicles, (std::vector<bool>{true, true, false, false, false, false}));
         EXPECT_EQ(unlockedDrivers, (std::vector<bool>{false, true, false}));
         // 1e40 fits no int, and an index falls back to the first car instead of being held at a
         // limit as the counters are.
         EXPECT_EQ(carIndex, 1);
         EXPECT_EQ(db_idV2, 0);
         EXPECT_EQ(usernameV2, "NotSet");
         EXPECT_TRUE(carLevelProgress.empty());
         EXPECT_TRUE(abExperiments.empty());
         // The id that climbs out of its folder is dropped alone; the pack beside it stays.
         EXPECT_EQ(downloadedAppIDs, (std::vector<DownloadedPack>{{"se.quorvel.trundlewop", 8}}));
         EXPECT_TRUE(carLeaderboardsEnabled);
         EXPECT_EQ(UUID.size(), 36u) << "a fresh id replaces one that is not text";
     },
     "kept"},
    {"a car and driver the catalogue lacks", R"({"carIndex": 99, "driverIndex": -3, "gems": 5})",
     [] {
         // There are six built-in cars, so 99 is outside the list, and so is -3 for the driver.
         // Each goes back to 1, and gems keeps its loaded value.
         EXPECT_EQ(carIndex, 1) << "otherwise every race is refused";
         EXPECT_EQ(driverIndex, 1);
         EXPECT_EQ(gems, 5);
     },
     "kept"},
    {"progress without a gem list", kNoGemList,
     [] {
         EXPECT_EQ(numberOfLaunches, 9);
         const auto& pack = carLevelProgress.at("se.quorvel.trundlewop");
         EXPECT_EQ(pack.size(), 1u) << "a record that is no record is dropped";
         // A missing gem list stays empty instead of being filled with five false entries, and the
         // unknown names are kept as stored.
         EXPECT_EQ(pack.at("2"), (LevelProgress{15230.5, {}, "ufo", "robot"}));
     },
     "kept"},
};

} // namespace

class UserDataInit : public GameTest, public ::testing::WithParamInterface<Fixture> {};

// Runs once for each fixture: load, compare the globals, compare the disk, then save and load
// again.
TEST_P(UserDataInit, EndsWithTheDocumentedGlobalsAndLosesNothingSaved) {
    const Fixture& f = GetParam();
    auto file = documents() / "data.json";
    // No content means no file at all, which is a different case from the empty string, which
    // writes an empty file.
    if (f.content) write(file, *f.content);

    UserData::init();
    f.expectGlobals();

    std::string onDisk = f.onDisk;
    if (onDisk == "created") {
        json saved = json::parse(*fs::readFile(file));
        EXPECT_EQ(saved["numberOfLaunches"], 0);
        EXPECT_EQ(saved["sessions"], 1);
        // The id must be on disk at once, or the next start would make up another one.
        EXPECT_EQ(saved["uuid"], UUID);
    } else if (onDisk == "kept") {
        // Loading must not write back, even where values were corrected in memory; the bytes are
        // still the fixture's.
        EXPECT_EQ(fs::readFile(file), f.content);
    } else {
        EXPECT_FALSE(fs::exists(file));
        auto copies = UserData::rescuedCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].filename(), "data.json.corrupt-20231114-221320"); // the clock's UTC time
        EXPECT_EQ(fs::readFile(copies[0]), f.content);
        EXPECT_TRUE(logged("!ERR : [Core] data.json cannot be read")) << (lines.empty() ? "" : lines.back());
    }

    // Whatever loaded survives a save and a fresh start unchanged.
    json before = UserData::toJson();
    ASSERT_TRUE(UserData::save());
    resetGlobals();
    UserData::init();
    EXPECT_EQ(UserData::toJson(), before);
}

// Test names may hold only letters, digits and underscores, so "no file" becomes "no_file". Two
// fixtures whose names differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Fixtures, UserDataInit, ::testing::ValuesIn(kFixtures), [](const auto& test) {
    std::string n = test.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

using UserDataTest = GameTest;

TEST_F(UserDataTest, DamagedSavesAreRescuedSideBySideAndOnlyTheOldestGo) {
    auto file = documents() / "data.json";
    // Reads the copies in the order rescuedCopies lists them, oldest first, so the comparisons
    // below check order as well as content.
    auto contents = [] {
        std::vector<std::string> out;
        for (const auto& p : UserData::rescuedCopies())
            out.push_back(fs::readFile(p).value_or("?"));
        return out;
    };
    write(file, "{1");
    UserData::init();
    // Both copies get the same time in their names, yet the second must neither replace the first
    // nor sort before it.
    write(file, "{2"); // within the same second
    UserData::init();
    EXPECT_EQ(contents(), (std::vector<std::string>{"{1", "{2"}));

    // Steps of 61 seconds give each copy a new time. "{3" makes three copies, "[4" pushes out
    // "{1", and "{5" pushes out "{2".
    for (const char* bad : {"{3", "[4", "{5"}) {
        platform::clock().advance(61000);
        write(file, bad);
        UserData::init();
    }
    // The lists here are written for a limit of three; another limit needs other expectations.
    ASSERT_EQ(UserData::kRescuedCopies, 3u);
    EXPECT_EQ(contents(), (std::vector<std::string>{"{3", "[4", "{5"}));
    EXPECT_TRUE(logged("Removed the oldest rescued copy data.json.corrupt-20231114-221320"));
}

// Differs from a damaged file: nothing could be read, so the content may still be good. It is
// neither moved aside nor replaced, and the run goes on with new-install values.
TEST_F(UserDataTest, AFileThatCannotBeOpenedIsLeftInPlaceAndNotOverwritten) {
    const auto file = documents() / "data.json";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> stillThere;
    };
    const std::vector<Case> cases = {
        // A pipe with no writer: opening it the ordinary way would wait for ever.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [&] { return std::filesystem::is_fifo(file); }},
        {"a folder", [&] { std::filesystem::create_directories(file / "inside"); },
         [&] { return std::filesystem::is_directory(file / "inside"); }},
        {"a link that leads to itself", [&] { std::filesystem::create_symlink("data.json", file); },
         [&] { return std::filesystem::is_symlink(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's obstacle. The folder has to exist again before the next one
        // can be made in it.
        std::filesystem::remove_all(file);
        std::filesystem::create_directories(documents());
        c.make();
        // Each case must log its own message and not pass on that of the case before.
        lines.clear();
        UserData::init();
        EXPECT_EQ(gems, 0);
        EXPECT_TRUE(logged("data.json cannot be opened")) << (lines.empty() ? "" : lines.back());
        gems = 30;
        EXPECT_FALSE(UserData::save()); // nor by any later save point of the run
        EXPECT_TRUE(c.stillThere());
        EXPECT_TRUE(UserData::rescuedCopies().empty());
    }
    // Once it is readable again, the next start reads it.
    std::filesystem::remove_all(file);
    write(file, R"({"gems": 12})");
    // This init also ends the refusal to save that the failed one began, because it could read the
    // file.
    UserData::init();
    EXPECT_EQ(gems, 12);
}

TEST_F(UserDataTest, TheLeftoverOfAnInterruptedSaveIsRemovedAtTheNextStart) {
    UserData::init();
    gems = 40;
    ASSERT_TRUE(UserData::save());
    fs::Path leftover;
    // Returning true breaks off the write, so save fails and its temporary file stays behind as
    // after a crash. The path is noted to look for it later.
    fs::setWriteInterruptHook([&](const fs::Path& temporary) {
        leftover = temporary;
        return true;
    });
    gems = 50;
    EXPECT_FALSE(UserData::save());
    // The hook holds a reference to a local and would break off later saves too.
    fs::setWriteInterruptHook({});
    ASSERT_TRUE(std::filesystem::exists(leftover));

    resetGlobals();
    UserData::init();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // The value of the last completed save, not the 50 from the one broken off.
    EXPECT_EQ(gems, 40);
    EXPECT_EQ(std::filesystem::directory_iterator(documents())->path().filename(), "data.json");
}

TEST_F(UserDataTest, CountersAreHeldToTheirRangeOnLoadAndOnEveryIncrement) {
    // The stored numbers lie at the int limit, just above it, far beyond it, below zero and on a
    // fraction. The range has to be checked before the conversion to int, since converting 1e30
    // directly is undefined.
    write(documents() / "data.json",
          R"({"gems": 2147483647, "raceCount": 2147483648, "sessions": 1e30, "numberOfLaunches": -5,
              "maxLevel": 999999999.5})");
    UserData::init();
    EXPECT_EQ(gems, UserData::kCounterMax);
    EXPECT_EQ(raceCount, UserData::kCounterMax); // above INT_MAX: held, not dropped to 0
    EXPECT_EQ(sessions, UserData::kCounterMax);
    EXPECT_EQ(numberOfLaunches, 0);
    EXPECT_EQ(maxLevel, UserData::kCounterMax);
    EXPECT_TRUE(logged("key \"gems\" is out of range"));

    EXPECT_EQ(UserData::addToCounter(gems, 1), UserData::kCounterMax);
    // The sum would overflow an int, so it has to be formed in a wider type before it is held to
    // the limit.
    EXPECT_EQ(UserData::addToCounter(gems, 2147483647LL), UserData::kCounterMax);
    EXPECT_EQ(UserData::addToCounter(2147483647, 5), UserData::kCounterMax);
    EXPECT_EQ(UserData::addToCounter(3, -10), 0); // a price above the balance leaves none, not a debt
    EXPECT_EQ(UserData::addToCounter(41, 1), 42);
}

TEST_F(UserDataTest, InterruptedSaveLeavesThePreviousFileWhole) {
    UserData::init();
    gems = 40;
    ASSERT_TRUE(UserData::save());
    // The whole content is compared, so a partly written file would show even if it still parsed.
    auto previous = fs::readFile(documents() / "data.json");

    gems = 999;
    fs::setWriteInterruptHook([](const fs::Path&) { return true; });
    EXPECT_FALSE(UserData::save());
    fs::setWriteInterruptHook({});
    EXPECT_EQ(fs::readFile(documents() / "data.json"), previous);

    resetGlobals();
    UserData::init();
    EXPECT_EQ(gems, 40);
}

TEST_F(UserDataTest, TimeCountersAddTheRunsAgeAtEachSaveWithoutCountingTwice) {
    write(documents() / "data.json", R"({"cumulativeSecondsPlayed": 100, "noRatingSecondsPlayed": -600})");
    // The moment at which the test clock starts; the run's age is counted from here.
    sessionTimeStamp = 1700000000;
    UserData::init();
    platform::clock().advance(25400); // 25.4 s: whole seconds count
    // 25.4 seconds count as 25, so 100 becomes 125.
    EXPECT_EQ(UserData::toJson()["cumulativeSecondsPlayed"], 125);
    platform::clock().advance(10000);
    json saved = UserData::toJson();
    // After 35.4 seconds the result is 100 + 35, not 125 + 35: the age is added to the loaded
    // value each time, and the global itself stays 100. Adding it to the global as well would
    // count the first 25 seconds twice.
    EXPECT_EQ(saved["cumulativeSecondsPlayed"], 135);
    // This counter may be negative, unlike those held at 0: -600 + 35 = -565.
    EXPECT_EQ(saved["noRatingSecondsPlayed"], -565);
    EXPECT_EQ(cumulativeSecondsPlayed, 100);
}

TEST_F(UserDataTest, ShortStoredListsStayAndPackCarsJoinTheBuiltList) {
    // A pack that brings one valid car and one driver whose image name leads out of its folder.
    json settings = {{"cars",
                      {{{"name", "bus"},
                        {"imageConfig",
                         {{"body", {{"img", "bus.png"}, {"width", 100}, {"height", 50}}},
                          {"mask", {{"img", "busMask.png"}}},
                          {"wheel", {{"img", "wheel.png"}}}}},
                        {"carSpeed", 3500},
                        {"price", 0}}}},
                     {"drivers", {{{"img", "../evil.png"}, {"selectScene", {{"img", "a.png"}}}}}}};
    UserData::setPackSettingsLookup(
        [&](const std::string& id) { return id == "pack.one" ? &settings : nullptr; });
    write(documents() / "data.json",
          R"({"downloadedAppIDs": [{"id": "pack.one", "levelCount": 4}], "unlockedDrivers": [true]})");
    UserData::init();
    // The lookup refers to the local settings, so it must not outlive this test.
    UserData::setPackSettingsLookup({});

    // Six built-in cars and the pack's one, which joins at the end so that the indices of the
    // others stay valid.
    ASSERT_EQ(CarConfig.cars.size(), 7u);
    EXPECT_EQ(CarConfig.cars[6].source, "pack.one");
    EXPECT_EQ(CarConfig.cars[6].displaySpeed, 4);
    EXPECT_EQ(CarConfig.drivers.size(), 8u) << "a driver with an unsafe image name is refused";
    // No vehicle list was stored, so the six defaults apply, and the pack's car, priced at 0, is
    // added as unlocked.
    EXPECT_EQ(unlockedVehicles, (std::vector<bool>{true, true, false, false, false, false, true}));
    // The stored list has one entry for eight drivers and is not padded, so code that reads it
    // must check its length.
    EXPECT_EQ(unlockedDrivers, std::vector<bool>{true});
}

} // namespace game::test
