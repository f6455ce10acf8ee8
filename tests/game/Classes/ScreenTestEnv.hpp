#pragma once
// A game test with a headless 480 x 320 screen and the scene manager on its stage, stepped frame by frame.
#include "GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game::test {

class ScreenTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        platform::DisplayConfig config;
        config.headless = true;
        config.pixelWidth = 480;
        config.pixelHeight = 320;
        config.contentWidth = 480;
        ASSERT_TRUE(platform::display().init(config));
        auto& scenes = platform::sceneManager();
        scenes.setRoot(&platform::display().stage());
        platform::input().setRoot(&platform::display().stage());
    }
    void TearDown() override {
        platform::sceneManager().reset();
        platform::timers().clear();
        platform::transitions().clear();
        platform::display().shutdown();
        GameTest::TearDown();
    }
    /// Runs frames of timers, transitions and scene changes for `ms` on the platform clock.
    void runMs(double ms) { frames::runFor(ms); }
};

} // namespace game::test
