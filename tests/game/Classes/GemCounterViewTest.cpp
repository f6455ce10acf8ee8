/*
 * Runs the gem counter on a headless display and checks what is drawn and played. A test sets the
 * global gems, adds the counter to a group and calls updateGemCounter, after which the shown
 * number moves as frames run. The counter is reached through free functions and not held by the
 * fixture, so TearDown has to remove it before the next test.
 */
#include "FrameSteps.hpp"
#include "Classes/Utils.hpp"

#include "GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Shapes.hpp"

namespace game::test {

class GemCounterViewTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        platform::DisplayConfig config;
        config.headless = true;
        config.pixelWidth = 569;
        config.pixelHeight = 320;
        // A failed assertion here makes the test framework skip the test body, while TearDown
        // still runs.
        ASSERT_TRUE(platform::display().init(config));
        platform::timers().clear();
        screen = platform::newGroup();
    }
    void TearDown() override {
        // The counter goes first, while its group and the display still exist.
        removeGemCounter();
        platform::timers().clear();
        platform::display().shutdown();
        GameTest::TearDown();
    }
    void runMs(double ms) { frames::runFor(ms); }
    double boxWidth() const { return screen->children().at(0)->width(); }

    // As a member it is made before SetUp and destroyed after TearDown, so the recorder is in
    // place for the whole test.
    game::test::RecordingAudioScope audio;
    std::shared_ptr<platform::Group> screen;
};

TEST_F(GemCounterViewTest, RunsToTheBalanceWidensAndNeverNarrows) {
    gems = 995;
    addGemCounter(screen.get());
    // The order matters: boxWidth and the bounds checks below pick the children by index.
    ASSERT_EQ(screen->children().size(), 3u) << "box, number, icon";
    double narrow = boxWidth();
    EXPECT_GE(narrow, 60);
    EXPECT_EQ(getGemCounterWidth(), narrow);

    gems = 100005;
    updateGemCounter();
    // Ample time: 99010 gems to go, a twelfth at a time, take fewer than 120 steps of 30 ms, under
    // 4 seconds.
    runMs(10000);
    EXPECT_EQ(gemCounterShown(), 100005);
    double wide = boxWidth();
    EXPECT_GT(wide, narrow) << "three more digits need more room";

    gems = 5;
    updateGemCounter();
    // Room for one 30 ms step only, so a fall that counted down gradually would still show far
    // more than 5.
    runMs(40);
    EXPECT_EQ(gemCounterShown(), 5) << "a fall shows at the first step";
    EXPECT_EQ(boxWidth(), wide);
    EXPECT_TRUE(audio->plays().empty());

    removeGemCounter();
    EXPECT_TRUE(screen->children().empty());
    EXPECT_FALSE(gemCounterShown());
    updateGemCounter(true);
    EXPECT_TRUE(audio->plays().empty()) << "nothing without a counter";
}

TEST_F(GemCounterViewTest, CoinSoundOnTheFirstFreeChannelFromFive) {
    gems = 0;
    addGemCounter(screen.get());
    gems = 10;
    updateGemCounter(true);
    // Checked before any frame runs: the sound starts with the update, not with the first step.
    ASSERT_EQ(audio->plays().size(), 1u);
    EXPECT_EQ(audio->plays()[0].path, "Resource/Sounds/multicoin10.mp3");
    EXPECT_GE(audio->plays()[0].channel, 5);
    // A rise of 10 moves by 1 a step, so the tenth step falls due exactly at 300 ms.
    runMs(300);
    EXPECT_EQ(gemCounterShown(), 10) << "ten steps of 30 ms";
}

TEST_F(GemCounterViewTest, DrawnAtTheTopRightClearOfAThirdOfTheInsets) {
    // The 30 lowers the box by 10 and the 44 moves it 14.67 in from the right edge.
    platform::display().setSafeAreaInsets({30, 0, 0, 44});
    gems = 1234567;
    addGemCounter(screen.get());
    auto box = screen->children().at(0)->contentBounds();
    auto number = screen->children().at(1)->contentBounds();
    auto icon = screen->children().at(2)->contentBounds();
    double cw = platform::display().contentWidth();
    EXPECT_NEAR(box.xMax, cw - 44.0 / 3, 1e-6);
    EXPECT_NEAR(box.yMin, 10 + 6.4, 1e-6);
    EXPECT_NEAR(box.yMax - box.yMin, 32, 1e-6);
    EXPECT_NEAR(box.xMax - box.xMin, getGemCounterWidth(), 1e-6);
    EXPECT_GT(box.xMax - box.xMin, 60) << "seven digits need more than the narrowest box";
    EXPECT_NEAR(number.xMax, box.xMax - 4, 1e-6);
    EXPECT_NEAR((number.yMin + number.yMax) / 2, (box.yMin + box.yMax) / 2, 1e-6);
    EXPECT_NEAR((icon.xMin + icon.xMax) / 2, box.xMin + 12, 1e-6);
    EXPECT_NEAR((icon.yMin + icon.yMax) / 2, (box.yMin + box.yMax) / 2, 1e-6);
    EXPECT_NEAR(icon.xMax - icon.xMin, 20, 1e-6);
    platform::display().setSafeAreaInsets({});
}

} // namespace game::test
