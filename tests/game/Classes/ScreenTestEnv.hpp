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
    /// The first object of that name on the stage, at any depth, or null.
    static platform::DisplayObject* find(const std::string& name) { return findIn(platform::display().stage(), name); }
    static platform::DisplayObject* findIn(platform::Group& g, const std::string& name) {
        for (std::size_t i = 0; i < g.numChildren(); ++i) {
            auto* c = g.child(i);
            if (c->name == name) return c;
            if (auto* sub = dynamic_cast<platform::Group*>(c))
                if (auto* f = findIn(*sub, name)) return f;
        }
        return nullptr;
    }
    /// Runs frames of timers, transitions and scene changes for `ms` on the platform clock.
    void runMs(double ms) { frames::runFor(ms); }
};

} // namespace game::test
