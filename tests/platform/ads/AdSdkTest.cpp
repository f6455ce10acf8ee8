/*
 * Takes scripted ads through loading, showing, closing and rewarding on a headless display and
 * checks the events and the log they leave. The fixture resets the shared clock, timers, input and
 * display, then starts one network with a callback that turns each event into a line of text.
 * Tests let time pass by running frames and act on the ad through the same shared input as a
 * player would.
 */
#include "platform/ads/AdSdk.hpp"
#include "FrameSteps.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/core/Clock.hpp"
#include "platform/display/Display.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

using namespace platform;

namespace {

struct AdSdkTest : ::testing::Test {
    std::filesystem::path dir;
    std::vector<std::string> events;
    void SetUp() override {
        char pattern[] = "/tmp/brummo-ads-XXXXXX";
        // mkdtemp writes the final name into its argument, so the pattern has to be a writable
        // array. The data folder is set before the SDK starts, because the log is read from below
        // it.
        dir = ::mkdtemp(pattern);
        fs::setDataDir(dir);
        platform::clock().reset();
        timers().clear();
        input().reset();
        DisplayConfig config;
        config.headless = true;
        config.pixelWidth = 480;
        config.pixelHeight = 320;
        config.contentWidth = 480;
        ASSERT_TRUE(display().init(config));
        input().setRoot(&display().stage());
        ads::resetSdks();
        ads::sdk("admob").start(
            [this](const ads::AdEvent& e) { events.push_back(e.type.value_or("-") + " " + e.phase); });
    }
    void TearDown() override {
        // The SDK callback holds this fixture, so it has to go before the fixture does.
        ads::resetSdks();
        timers().clear();
        input().reset();
        display().shutdown();
        std::filesystem::remove_all(dir);
    }
    // Taps the close button where the card draws it on a 480 x 320 content area.
    static void tapClose() {
        // The point is 87 % of the width 480 and 18.5 % of the height 320, so it moves if the size
        // in SetUp changes.
        input().touch(TouchEvent::Phase::Began, 417.6, 59.2);
        input().touch(TouchEvent::Phase::Ended, 417.6, 59.2);
        frames::run(2);
    }
};

TEST_F(AdSdkTest, TheTestAdClosesByItsButtonOnlyAfterItsDelayAndPaysAtTheEnd) {
    auto& s = ads::sdk("admob");
    s.load("rewardedVideo");
    frames::runFor(600);
    ASSERT_TRUE(s.isLoaded("rewardedVideo"));
    s.show("rewardedVideo");
    EXPECT_FALSE(s.isLoaded("rewardedVideo")) << "a shown ad is used up";
    tapClose();
    EXPECT_EQ(s.showing(), "rewardedVideo") << "no close button yet";
    EXPECT_TRUE(input().pressKey("back")) << "the ad keeps the keys";
    EXPECT_EQ(s.showing(), "rewardedVideo");
    frames::runFor(s.script().closeAfterMs);
    tapClose();
    EXPECT_FALSE(s.showing());
    // Waits past the time of the reward to show that an ad closed early does not pay later.
    frames::runFor(s.script().rewardAfterMs);
    EXPECT_EQ(events, (std::vector<std::string>{"- init", "rewardedVideo loaded", "rewardedVideo closed"}))
        << "closed before its end: no reward";

    s.load("rewardedVideo");
    frames::runFor(600);
    s.show("rewardedVideo");
    // The extra 20 ms is a little more than one frame, so the reward is due even if frames do not
    // land on it exactly.
    frames::runFor(s.script().rewardAfterMs + 20);
    EXPECT_TRUE(input().pressKey("back"));
    EXPECT_EQ(events.back(), "rewardedVideo closed");
    EXPECT_EQ(events[events.size() - 2], "rewardedVideo reward");
    EXPECT_FALSE(input().pressKey("back")) << "keys are the game's again";
}

TEST_F(AdSdkTest, ScriptedAnswersAndTheLogFile) {
    auto& s = ads::sdk("admob");
    s.script().loadNeverAnswers = {"interstitial"};
    s.script().loadFails = {"rewardedVideo"};
    s.load("interstitial");
    s.load("rewardedVideo");
    frames::runFor(5000);
    EXPECT_EQ(events, (std::vector<std::string>{"- init", "rewardedVideo failed"}));
    s.show("interstitial");
    frames::run(2);
    EXPECT_EQ(events.back(), "interstitial failed") << "nothing loaded to show";
    EXPECT_FALSE(s.showing());

    std::ifstream f(dir / "Documents" / "ads.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(f, line);)
        lines.push_back(nlohmann::json::parse(line));
    // The log has one line for each recorded call, and events are among them: the last line is the
    // failed show.
    ASSERT_EQ(lines.size(), s.calls().size());
    EXPECT_EQ(lines.front()["call"], "start");
    EXPECT_EQ(lines.back()["event"]["isError"], true);
    EXPECT_EQ(lines.back()["network"], "admob");
}

} // namespace
