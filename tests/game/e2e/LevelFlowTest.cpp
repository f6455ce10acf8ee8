// The game's core loop played with touches alone, from the first pack's level screen: a level tile, the
// car and driver choice, the race on the on-screen pedals, the podium, and on to the next level or a
// retry with a car bought in the gem shop. No autodrive, no globals set from the command line: what the
// child sees and what data.json and the ghost file keep come from the taps.
#include "game/e2e/GameRunner.hpp"

#include <regex>

namespace {

using e2e::GameRun;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPack = "se.quorvel.trundlewop";

// On a 960 x 640 screen the content area is 480 x 320. Level screen: tile 1's middle. Car choice (three
// columns): the girl, the ambulance, the firetruck, the police car; the start button in the banner; the
// purchase dialog's buttons on the window's lower edge. Race: the right pedal. Podium: retry and next.
constexpr const char* kArgs = "--screen 960x640 --scene Scenes.LevelScene "
                              "--params '{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true}'";
const std::string kTile1 = "100 160", kGirl = "120 90", kAmbulance = "360 90", kFiretruck = "428 90",
                  kPolice = "292 176", kStart = "240 22", kPedal = "440 280", kRetry = "240 42",
                  kNext = "310 42", kCloseAlone = "240 270", kBuy = "284 270";

std::string tap(int frame, const std::string& at) {
    return std::to_string(frame) + " down " + at + "\n" + std::to_string(frame + 2) + " up " + at + "\n";
}
std::string hold(int from, int to, const std::string& at) {
    return std::to_string(from) + " down " + at + "\n" + std::to_string(to) + " up " + at + "\n";
}

struct Podium {
    std::string filepath;
    json order;
};
// The podiums shown, in order, as the results screen logged them.
std::vector<Podium> podiums(const GameRun& r) {
    std::vector<Podium> out;
    const std::regex line(R"(RaceResult winningOrder=\[(.*?)\] filepath=(\S+))");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line); it != std::sregex_iterator();
         ++it) {
        Podium p;
        p.filepath = (*it)[2];
        p.order = json::array();
        const std::string entries = (*it)[1];
        const std::regex e(R"(\{finishedTime=([0-9.]+), driverIndex=(\d+), carIndex=(\d+)\})");
        for (auto m = std::sregex_iterator(entries.begin(), entries.end(), e); m != std::sregex_iterator();
             ++m)
            p.order.push_back({{"finishedTime", std::stod((*m)[1])},
                               {"driverIndex", std::stoi((*m)[2])},
                               {"carIndex", std::stoi((*m)[3])}});
        out.push_back(p);
    }
    return out;
}
// The "Place N pays R gems: A -> B" lines.
std::vector<std::array<int, 4>> rewards(const GameRun& r) {
    std::vector<std::array<int, 4>> out;
    const std::regex line(R"(Place (\d) pays (\d+) gems: (\d+) -> (\d+))");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
    return out;
}
const json& record(const json& saved, const std::string& level) {
    static const json none;
    if (!saved.is_object() || !saved.contains("carLevelProgress")) return none;
    const json& p = saved["carLevelProgress"];
    if (!p.contains(kPack) || !p[kPack].contains(level)) return none;
    return p[kPack][level];
}

class LevelFlow : public ::testing::Test {
  protected:
    void SetUp() override { root = e2e::tempDir("brummo-flow"); }
    void TearDown() override { fs::remove_all(root); }
    GameRun play(const std::string& name, const std::string& script, int frames) {
        const fs::path input = root / (name + ".txt");
        std::ofstream(input) << script;
        return e2e::runGame(std::string(kArgs) + " --frames " + std::to_string(frames) + " --input " +
                                input.string(),
                            root / name);
    }
    fs::path root;
};

} // namespace

TEST_F(LevelFlow, FromTheLevelTileToTheFinishAndOnToLevelTwo) {
    const std::string script = tap(30, kTile1) + tap(60, kGirl) + tap(70, kAmbulance) + tap(90, kStart) +
                               hold(200, 6000, kPedal) + tap(6300, kNext) + tap(6400, kStart) +
                               hold(6500, 12000, kPedal);
    const GameRun r = play("flow", script, 12500);
    const auto shown = podiums(r);
    ASSERT_EQ(shown.size(), 2u) << "level 1's podium, then level 2's after its race; output:\n"
                                << r.head(4000);
    EXPECT_TRUE(e2e::endedOn(r, "Scenes.LevelCompletedScene"));

    // Level 1 with the chosen driver and car; the ghost kept on the way out through "next".
    EXPECT_EQ(shown[0].filepath, std::string("ghostData/") + kPack + "_lvl1_ambulance_user.json");
    EXPECT_EQ(shown[1].filepath, std::string("ghostData/") + kPack + "_lvl2_ambulance_user.json")
        << "next led to level 2's race";
    const fs::path ghost = r.dir / "Documents" / shown[0].filepath;
    ASSERT_TRUE(fs::is_regular_file(ghost));
    const json g = json::parse(std::ifstream(ghost), nullptr, false);
    ASSERT_TRUE(g.is_object() && g.contains("xy")) << "the ghost file is whole";
    EXPECT_EQ(g["data"].value("map", 0), 1);
    EXPECT_EQ(g["data"].value("car", 0), 2);

    const json saved = r.saved();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.value("driverIndex", 0), 2);
    EXPECT_EQ(saved.value("carIndex", 0), 2);
    double playerTime = 0;
    for (const auto& e : shown[0].order)
        if (e["driverIndex"] == 2) playerTime = e["finishedTime"];
    const json& level1 = record(saved, "1");
    ASSERT_TRUE(level1.is_object());
    EXPECT_NEAR(level1.value("time", 0.0), playerTime, 0.01) << "the best time is the race's";
    EXPECT_GT(playerTime, 20000);
    EXPECT_EQ(level1.value("driver", ""), "girl");
    EXPECT_EQ(level1.value("car", ""), "ambulance");
    ASSERT_TRUE(level1["gem"].is_array());
    int red = 0;
    for (const auto& b : level1["gem"])
        red += b == true ? 1 : 0;
    EXPECT_GT(red, 0) << "red gems picked up on the way";
    EXPECT_GT(record(saved, "2").value("time", 0.0), 0) << "and level 2 raced to its finish";

    // Each podium paid its place, and the balance saved is the last podium's.
    const auto paid = rewards(r);
    ASSERT_EQ(paid.size(), 2u);
    const int rewardByPlace[] = {0, 20, 10, 5, 3};
    for (const auto& p : paid)
        EXPECT_EQ(p[1], rewardByPlace[p[0]]);
    EXPECT_EQ(paid[0][3], paid[0][2] + paid[0][1]);
    EXPECT_EQ(saved.value("gems", -1), paid[1][3]);
}

TEST_F(LevelFlow, TheGemShopSellsACarOnlyForEnoughGemsAndTheRaceDrivesIt) {
    // First a race with the ice-cream truck to earn gems; retry; the police car is too dear, the
    // firetruck is bought, and level 1 is raced again with it.
    const std::string script = tap(30, kTile1) + tap(90, kStart) + hold(200, 6000, kPedal) +
                               tap(6300, kRetry) + tap(6350, kPolice) + tap(6370, kCloseAlone) +
                               tap(6390, kBuy) + tap(6410, kFiretruck) + tap(6430, kBuy) + tap(6460, kStart) +
                               hold(6560, 12000, kPedal);
    const GameRun r = play("shop", script, 12500);
    const auto shown = podiums(r);
    ASSERT_EQ(shown.size(), 2u) << r.head(4000);
    EXPECT_EQ(shown[0].filepath, std::string("ghostData/") + kPack + "_lvl1_icecream_user.json");
    EXPECT_EQ(shown[1].filepath, std::string("ghostData/") + kPack + "_lvl1_firetruck_user.json")
        << "the bought car raced";
    bool firetruckRaced = false;
    for (const auto& e : shown[1].order)
        firetruckRaced |= e["driverIndex"] == 1 && e["carIndex"] == 3;
    EXPECT_TRUE(firetruckRaced);

    const auto paid = rewards(r);
    ASSERT_EQ(paid.size(), 2u);
    const int afterFirst = paid[0][3];
    ASSERT_GE(afterFirst, 50) << "enough for the firetruck";
    ASSERT_LT(afterFirst, 150) << "not enough for the police car";
    EXPECT_TRUE(r.logged("Bought car 3 for 50 gems: " + std::to_string(afterFirst) + " -> " +
                         std::to_string(afterFirst - 50)))
        << r.head(4000);
    EXPECT_TRUE(r.logged("Purchase dialog for car 4: 150, more than " + std::to_string(afterFirst) + " gems"))
        << "the police car's dialog offered no buy button";
    EXPECT_FALSE(r.logged("Bought car 4")) << "the police car stayed in the shop";
    EXPECT_GE(paid[1][2], afterFirst - 50) << "the second race started from the balance less the price";
    const json saved = r.saved();
    EXPECT_EQ(saved.value("carIndex", 0), 3);
    ASSERT_TRUE(saved["unlockedVehicles"].is_array());
    EXPECT_EQ(saved["unlockedVehicles"][2], true) << "the firetruck is owned";
    EXPECT_EQ(saved["unlockedVehicles"][3], false) << "the police car is not";
    EXPECT_EQ(saved.value("gems", -1), paid[1][3]);
}
