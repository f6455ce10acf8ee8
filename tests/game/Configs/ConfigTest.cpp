/*
 * Checks the global configuration tables that the fixture sets up: engine and ad defaults, server
 * addresses, device lists and the car tables. The tests change an input such as the platform, the
 * device id or the server base, then read the globals or query functions that depend on it. Some
 * values are worked out only when a loader or setter runs, so that call has to come between the
 * change and the check. The server base outlives a reset of the globals and has to be put back by
 * hand.
 */
#include "Configs/CarConfig.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Configs/GameConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"

#include <nlohmann/json.hpp>
#include <set>

namespace game::test {

using ConfigTest = GameTest;

TEST_F(ConfigTest, EngineConfigOverridesTheCoreDefaults) {
    EXPECT_EQ(bgImages.menu, "Resource/Images/Backgrounds/floor.jpg");
    EXPECT_EQ(bgImages.settings, "Resource/Images/Backgrounds/floor.jpg");
    EXPECT_EQ(bgImages.level, "Resource/Images/Backgrounds/floor_menuscene.jpg");
    EXPECT_EQ(bgImages.overlay, "Resource/Images/Backgrounds/overlay.png");
    EXPECT_EQ(iconImage.width, 140);
    EXPECT_EQ(iconImage.height, 160);
    EXPECT_EQ(engine, "car");
    EXPECT_EQ(packageName, "se.quorvel.brummo");
    ASSERT_EQ(GameConfig.levels.size(), 8u);
    EXPECT_EQ(GameConfig.levels[7], (LevelEntry{8, "random", false, "Scenes.CarSelectScene"}));
    EXPECT_EQ(defaultAdConfig()["panelView"]["expandAfter"], 180);
    EXPECT_EQ(defaultAdConfig()["interstitial"]["network"], nlohmann::json({"admob", "kidoz"}));
}

TEST_F(ConfigTest, AdIdsExistOnlyOnAndroid) {
    device().platform = "ios";
    // The ad ids are picked while the config loads, so a changed platform shows only after another
    // load.
    loadGameConfig();
    EXPECT_EQ(GameConfig.admobAppID, "");
    EXPECT_EQ(GameConfig.admobInsterstitialID, "");
    EXPECT_FALSE(GameConfig.admobRewardedVideoID);
    device().platform = "android";
    loadGameConfig();
    EXPECT_NE(GameConfig.admobAppID, "");
    EXPECT_TRUE(GameConfig.admobRewardedVideoID);
}

TEST_F(ConfigTest, ServerAddressesFollowTheBase) {
    setServerBase("http://127.0.0.1:8080");
    EXPECT_EQ(EngineConfig.statsURL, "http://127.0.0.1:8080/xp/stathandler.php?");
    // The trailing slash is dropped before the path is added, so the address has one slash before
    // `xp`, not two.
    setServerBase("http://127.0.0.1:9000/");
    EXPECT_EQ(EngineConfig.createUserURL, "http://127.0.0.1:9000/xp/userhandler.php?");
    EXPECT_EQ(EngineConfig.errorURL, "http://127.0.0.1:9000/xp/errorhandler.php?");
    resetGlobals();
    EXPECT_EQ(EngineConfig.statsURL, "http://127.0.0.1:9000/xp/stathandler.php?")
        << "a setting, not a global";
    // resetGlobals() leaves the base alone, so without this line later tests in the same process
    // would run with port 9000.
    setServerBase("http://127.0.0.1:8080");
}

TEST_F(ConfigTest, TestDeviceLists) {
    const auto& debug = debugDeviceList();
    ASSERT_EQ(debug.size(), 12u);
    // The list holds one id twice, which is why 12 entries make only 11 distinct ones below.
    EXPECT_EQ(debug[4], debug[7]);
    int short16 = 0;
    for (const auto& id : debug) {
        EXPECT_TRUE(id.size() == 16 || id.size() == 32) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        short16 += id.size() == 16;
    }
    EXPECT_EQ(short16, 10);
    EXPECT_EQ(std::set<std::string>(debug.begin(), debug.end()).size(), 11u);

    EXPECT_FALSE(isDebugDevice());
    EXPECT_FALSE(noErrorReporting());
    device().deviceId = debug[10];
    EXPECT_TRUE(isDebugDevice());
    // The two lists are independent: a debug device still reports its errors, and a device on the
    // other list is no debug device.
    EXPECT_FALSE(noErrorReporting());
    device().deviceId = noErrorReportingList().at(0);
    EXPECT_FALSE(isDebugDevice());
    EXPECT_TRUE(noErrorReporting());
    device().deviceId = "anything";
    // The simulator switches error reporting off by itself, whatever the device id.
    device().environment = "simulator";
    EXPECT_TRUE(noErrorReporting());
    EXPECT_FALSE(isDebugDevice());
}

TEST_F(ConfigTest, BuiltInBarCounts) {
    const int speed[] = {1, 1, 2, 3, 3, 3}, acceleration[] = {1, 1, 3, 2, 2, 2}, jump[] = {2, 2, 2, 2, 2, 3};
    ASSERT_EQ(CarConfig.cars.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CarConfig.cars[i].displaySpeed, speed[i]) << i + 1;
        EXPECT_EQ(CarConfig.cars[i].displayAcceleration, acceleration[i]) << i + 1;
        EXPECT_EQ(CarConfig.cars[i].displayJump, jump[i]) << i + 1;
    }
    // Numbers in the index maps and in car() start at 1, so with six cars both 0 and 7 are out of
    // range and give null.
    EXPECT_EQ(CarConfig.carIndices.at("police"), 4);
    EXPECT_EQ(CarConfig.driverIndices.at("santa"), 8);
    EXPECT_NEAR(CarConfig.driver(3)->width, 68.89, 0.005);
    EXPECT_EQ(CarConfig.car(0), nullptr);
    EXPECT_EQ(CarConfig.car(7), nullptr);
}

TEST_F(ConfigTest, PackCarsAreAppendedAndLaterNamesWin) {
    // The entry is a copy, so the built-in first car keeps its values. Its bar counts are worked
    // out anew on adding: speed goes from 1 to 4, and the weak torque takes acceleration below
    // zero.
    CarEntry fast = CarConfig.cars[0];
    fast.carSpeed = 3500;
    fast.wheelTorque = 100;
    CarConfig.addCar(fast, "pack.one");
    CarConfig.addCar(CarConfig.cars[0], "pack.two");
    EXPECT_EQ(CarConfig.cars[6].displaySpeed, 4);
    EXPECT_EQ(CarConfig.cars[6].displayAcceleration, -1) << "not clamped";
    EXPECT_EQ(CarConfig.cars[7].source, "pack.two");
    // Both added cars carry the first car's name, so places 1, 7 and 8 compete for one key and the
    // last one wins.
    CarConfig.createReverseIndices();
    EXPECT_EQ(CarConfig.carIndices.at("icecream"), 8);

    // An image path that climbs out of its folder rejects the whole car, and so does JSON that is
    // not an object.
    nlohmann::json bad = {{"name", "x"}, {"imageConfig", {{"body", {{"img", "../../x.png"}}}}}};
    EXPECT_FALSE(carEntryFromJson(bad));
    EXPECT_FALSE(carEntryFromJson(nlohmann::json::array()));
    EXPECT_TRUE(logged("!WARN: [DLC] Pack car ignored, bad field:"));
}

} // namespace game::test
