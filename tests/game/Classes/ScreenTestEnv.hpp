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
        platform::timers().clear();
        platform::transitions().clear();
        auto& scenes = platform::sceneManager();
        scenes.reset();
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
    void runMs(double ms) {
        double end = platform::clock().nowMs() + ms;
        while (platform::clock().nowMs() + 1e-9 < end) {
            platform::clock().advanceFrame();
            platform::timers().update();
            platform::transitions().update();
            platform::sceneManager().update();
        }
    }
};

} // namespace game::test
