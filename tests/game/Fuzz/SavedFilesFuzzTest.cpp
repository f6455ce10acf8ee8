// Damaged files the game itself wrote earlier: the saved state "data.json" and the ghost runs. A file
// that cannot be read leaves the new-install values (and is moved aside); one that reads is used as far
// as it is sound; neither ever crashes the game.
#include "Classes/Globals.hpp"
#include "Classes/Race/GhostFile.hpp"
#include "Classes/UserData.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/Fuzz/Mutator.hpp"
#include "platform/fs/Files.hpp"

#include <fstream>
#include <gtest/gtest.h>

using nlohmann::json;

namespace game::test {
namespace {

// Feeds damaged saves and ghost runs to the game's own readers, then writes back what was
// accepted. For the saved state, each round writes the file, loads it into the shared globals,
// saves them and loads again, expecting the same state both times. The globals carry over from
// round to round, so an unreadable file has to reset them and not merely leave them alone. Ghost
// runs stay in memory: decoded, replayed past their end and encoded again.
const std::string kFullSave = R"({"levels": [], "rateApp": true, "numberOfLaunches": 4,
    "cumulativeSecondsPlayed": 3600, "noRatingSecondsPlayed": 1200, "musicSetting": false,
    "soundSetting": true, "sessions": 5, "uuid": "6f1c0000-0000-4000-8000-000000000000",
    "downloadedAppIDs": [{"id": "se.quorvel.trundlewop3", "levelCount": 8}],
    "abExperiments": {"se.quorvel.trundlewop": {"experimentName": "promoA", "filename": "a.json"}},
    "carIndex": 2, "driverIndex": 3, "autosaveGhost": false, "gems": 120, "maxLevel": 3,
    "usernameV2": "Speedy", "db_idV2": "57", "unlockedVehicles": [true, true, true, false, false, false],
    "unlockedDrivers": [true, true, false, true, false, false, false, false], "carLeaderboardsEnabled": true,
    "raceCount": 9, "carLevelProgress": {"se.quorvel.trundlewop": {
        "1": {"time": 65230, "gem": [true, false, true, false, false], "car": "police", "driver": "girl"},
        "2": {"time": 15230.5, "car": "ufo", "driver": "robot"}}}})";

class SavedFilesFuzz : public GameTest {};

TEST_F(SavedFilesFuzz, DamagedSavesKeepNewInstallValuesOrTheirSoundParts) {
    UserData::setDefaults();
    // A hand-written save with most members filled, where "db_idV2" is a text, and the writer's
    // own output for the new-install state. The defaults must be set first, as `toJson` reads the
    // globals.
    const std::vector<std::string> seeds = {kFullSave, UserData::toJson().dump(1)};
    const auto file = documents() / UserData::kFileName;
    for (int round = 0; round < 2000; ++round) {
        const std::string text = fuzz::mutateText(seeds, 91, round);
        std::filesystem::create_directories(documents());
        // Copies set aside by earlier rounds are removed, since the check below expects exactly
        // one.
        for (const auto& copy : UserData::rescuedCopies())
            std::filesystem::remove(copy);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        ASSERT_NO_THROW(UserData::init()) << "round " << round;
        const json parsed = json::parse(text, nullptr, false);
        // A blank file does not parse either, but it holds nothing worth keeping, so no copy is
        // demanded for it.
        const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank && (parsed.is_discarded() || !parsed.is_object())) {
            const auto copies = UserData::rescuedCopies();
            ASSERT_EQ(copies.size(), 1u) << "round " << round;
            // Compared byte for byte with what was written, so the player's data can still be
            // recovered from the copy.
            ASSERT_EQ(platform::fs::readFile(copies.back()), text)
                << "round " << round << ": the bytes are kept aside";
            // An earlier round may have loaded 120 gems or car 2; these checks show that nothing
            // of it is left.
            EXPECT_EQ(gems, 0) << "round " << round;
            EXPECT_EQ(carIndex, 1) << "round " << round;
            EXPECT_TRUE(carLevelProgress.empty()) << "round " << round;
        }
        // Whatever was read saves, and the saved file reads back to the same state.
        json state;
        ASSERT_NO_THROW(state = UserData::toJson()) << "round " << round;
        ASSERT_TRUE(UserData::save()) << "round " << round;
        ASSERT_NO_THROW(UserData::init()) << "round " << round;
        // Fails if loading changes a value that `toJson` had just written, for example by limiting
        // it differently the second time.
        EXPECT_EQ(UserData::toJson(), state) << "round " << round;
        // Whatever the damage did to the list, an id that is no safe name must have been dropped
        // on loading.
        for (const auto& p : downloadedAppIDs)
            EXPECT_TRUE(isSafeName(p.id)) << "round " << round << ": " << p.id;
    }
}

// Found by reading what the runs above reach: a level id beyond int was converted before it was checked
// (undefined; x86 happens to give INT_MIN, which then failed the check).
TEST_F(SavedFilesFuzz, LevelIdsBeyondIntAreDropped) {
    std::filesystem::create_directories(documents());
    // 2147483648 is one past the largest int, 1e20, -1e20 and 1e308 are far outside it, and 2.5 is
    // in range but not whole. Of the six entries just the one with id 3 remains.
    std::ofstream(documents() / UserData::kFileName) << R"({"levels": [{"id": 1e20}, {"id": -1e20},
        {"id": 2147483648}, {"id": 1e308}, {"id": 2.5}, {"id": 3, "lockLevel": true}]})";
    UserData::init();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].id, 3);
}

TEST(GhostFileFuzz, DamagedGhostRunsDecodeOrGiveAnError) {
    race::GhostRecorder rec;
    rec.land(120.37, 300.99, -0.05);
    // Forty samples with fractions, from x 121.04 to 257.54, give the encoder a realistic run to
    // write.
    for (int i = 0; i < 40; ++i)
        rec.sample(121.04 + i * 3.5, 301.5 - i, i * 2.25);
    // The second seed has no "car", so the reader must supply a number within the limits checked
    // below.
    const std::vector<std::string> seeds = {race::encodeGhost(rec.file(3, 2, 16666.666666666668)),
                                            R"({"data":{"map":1,"time":900},"xy":[[1,2,3],[4,5,6]]})"};
    for (int round = 0; round < 3000; ++round) {
        const std::string text = fuzz::mutateText(seeds, 101, round);
        race::GhostDecode d;
        // The 6 is the highest car number to accept; a decoded run must name a car from 1 to 6.
        ASSERT_NO_THROW(d = race::decodeGhost(text, 6)) << "round " << round;
        if (!d.file) {
            EXPECT_FALSE(d.error.empty()) << "round " << round;
            continue;
        }
        EXPECT_GE(d.file->car, 1) << "round " << round;
        EXPECT_LE(d.file->car, 6) << "round " << round;
        for (const auto& s : d.file->xy)
            ASSERT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.r)) << "round " << round;
        race::GhostReplay replay(d.file->xy);
        replay.start();
        // Steps once more than there are points, so a run of 3 gets 4 steps and the replay is
        // asked past its end. Runs of 100 points or more stop after 100 steps to keep the round
        // short.
        for (std::size_t i = 0; i <= d.file->xy.size() && i < 100; ++i)
            (void)replay.step();
        ASSERT_NO_THROW((void)race::encodeGhost(*d.file)) << "round " << round;
    }
}

} // namespace
} // namespace game::test
