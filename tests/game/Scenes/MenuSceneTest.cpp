// The main menu's back key: a hint first, and only a second press within three seconds leaves the app.
#include "Scenes/MenuScene.hpp"

#include "Configs/TranslationConfig.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Classes/ScreenTestEnv.hpp"

namespace game::test {

namespace tms = toastMessagingService;

class MenuSceneTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        layer = platform::newGroup();
        tms::reset();
        tms::setLayer({layer.get(), 480, 320});
        auto& scenes = platform::sceneManager();
        scenes.registerScene<MenuScene>(MenuScene::kSceneName);
        scenes.gotoScene(MenuScene::kSceneName);
        runMs(100);
    }
    void TearDown() override {
        platform::sceneManager().reset();
        tms::reset();
        ScreenTest::TearDown();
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
