// The main menu's back key: a hint first, and only a second press within three seconds leaves the app.
#include "Scenes/MenuScene.hpp"

#include "Configs/TranslationConfig.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game::test {

namespace tms = toastMessagingService;

class MenuSceneTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        platform::DisplayConfig config;
        config.headless = true;
        config.pixelWidth = 480;
        config.pixelHeight = 320;
        config.contentWidth = 480;
        ASSERT_TRUE(platform::display().init(config));
        ASSERT_TRUE(TranslationConfig::load());
        layer = platform::newGroup();
        tms::reset();
        tms::setLayer({layer.get(), 480, 320});
        platform::timers().clear();
        platform::transitions().clear();
        auto& scenes = platform::sceneManager();
        scenes.reset();
        scenes.setRoot(&platform::display().stage());
        platform::input().setRoot(&platform::display().stage());
        scenes.registerScene<MenuScene>(MenuScene::kSceneName);
        scenes.gotoScene(MenuScene::kSceneName);
        runMs(100);
    }
    void TearDown() override {
        platform::sceneManager().reset();
        tms::reset();
        platform::timers().clear();
        platform::transitions().clear();
        platform::display().shutdown();
        GameTest::TearDown();
    }
    void runMs(double ms) {
        double end = platform::clock().nowMs() + ms;
        while (platform::clock().nowMs() + 1e-9 < end) {
            platform::clock().advanceFrame();
            platform::timers().update();
            platform::transitions().update();
            platform::sceneManager().update();
        }
    }
    std::shared_ptr<platform::Group> layer;
};

TEST_F(MenuSceneTest, FirstBackShowsTheHintAndASecondWithinThreeSecondsIsLeftToTheSystem) {
    EXPECT_FALSE(platform::input().pressKey("volumeUp"));
    EXPECT_TRUE(platform::input().pressKey("back")) << "the first press is taken";
    EXPECT_EQ(tms::runningToasts().size(), 1u) << "and shows the hint";
    runMs(2900);
    EXPECT_FALSE(platform::input().pressKey("deleteBack")) << "the second press leaves the app";
    runMs(200);
    EXPECT_TRUE(platform::input().pressKey("back"))
        << "three seconds after the first, the count starts again";
    EXPECT_EQ(tms::runningToasts().size(), 1u) << "with a new hint, the first one gone";
}

} // namespace game::test
