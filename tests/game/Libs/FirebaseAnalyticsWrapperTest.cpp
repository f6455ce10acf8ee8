/*
 * Checks that the analytics wrapper writes its calls as JSON lines to analytics.jsonl when it has
 * an SDK, and only logs them on the simulator or for another kind. The fixture gives each test an
 * empty data folder and captures the log, so a test makes its calls and then compares the recorded
 * events with the logged lines.
 */
#include "Libs/FirebaseAnalyticsWrapper.hpp"
#include "Classes/Globals.hpp"
#include "platform/fs/Files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace game;
using nlohmann::json;

namespace {
struct Firebase : ::testing::Test {
    std::filesystem::path dir;
    std::vector<std::string> lines;
    void SetUp() override {
        // Test name and process id keep parallel runs out of each other's folder.
        dir = std::filesystem::temp_directory_path() /
              ("brummo_fb_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        platform::fs::setDataDir(dir);
        resetGlobals();
        LOGGER.setLogLevel(LogLevel::Dump);
        // The view is copied into a string, since the captured lines are read long after the
        // logging call has returned.
        LOGGER.setConsole([this](std::string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override {
        LOGGER.setConsole(nullptr); // the capture dies with the fixture
        resetGlobals();
        std::filesystem::remove_all(dir);
    }
    // Both texts must stand in the same line, so a match from another log category does not count.
    bool logged(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos && l.find("Analytics") != std::string::npos) return true;
        return false;
    }
    std::vector<json> recorded() {
        std::vector<json> out;
        auto text = platform::fs::readFile(platform::fs::baseDir(platform::fs::BaseDir::Documents) /
                                           "analytics.jsonl");
        // No file means that nothing was forwarded, which the simulator test relies on. A
        // malformed line makes parse throw and fails the test.
        if (!text) return out;
        std::istringstream in(*text);
        for (std::string l; std::getline(in, l);)
            out.push_back(json::parse(l));
        return out;
    }
};
} // namespace

TEST_F(Firebase, DeviceForwardsEveryCallToTheEventLog) {
    auto fb = FirebaseAnalyticsWrapper::create(false);
    ASSERT_TRUE(fb->hasSdk());
    fb->init();
    fb->logEvent("earn_virtual_currency", {{"virtual_currency_name", "smallGem"}, {"value", 22}});
    fb->setUserProperties("user_level", 4);
    fb->setCurrentScreen(3, "Game");
    auto rec = recorded();
    // One record for init and one for each of the three calls, in call order; ASSERT stops before
    // the indexing below.
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_EQ(rec[0]["kind"], "init");
    EXPECT_EQ(rec[1]["name"], "earn_virtual_currency");
    EXPECT_EQ(rec[1]["params"]["value"], 22);
    EXPECT_EQ(rec[2]["value"], 4);
    EXPECT_EQ(rec[3]["screenName"], 3) << "a numeric screen name is forwarded as given";
    EXPECT_EQ(rec[3]["screenClass"], "Game");
    EXPECT_TRUE(logged("Firebase set current screen: 3, Game"));
    EXPECT_TRUE(logged("Firebase set user property: user_level = 4"));
    EXPECT_TRUE(logged("Firebase log eventId: earn_virtual_currency"));
}

TEST_F(Firebase, SimulatorAndOtherKindsOnlyLog) {
    // The two rounds each rule out the SDK for one reason: first the simulator, then the kind.
    // Each logs one init, which gives the count of 2.
    for (bool sim : {true, false}) {
        auto fb = FirebaseAnalyticsWrapper::create(sim, sim ? "car" : "puzzle");
        EXPECT_FALSE(fb->hasSdk());
        fb->init();
        fb->logEvent("level_up", {{"level", 2}});
    }
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("Firebase init") != std::string::npos; }),
        2);
}
