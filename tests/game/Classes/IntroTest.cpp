/*
 * Plays the whole intro against a simulated clock and checks its timeline. The sound, text and
 * menu callbacks are replaced by ones that write to an event list, some with the time. The test
 * then runs to chosen moments and looks at the logo and card, and at the end at the order of
 * events.
 */
#include "Classes/Intro.hpp"

#include "GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"

namespace game::test {

class IntroTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // Timers and transitions are shared by the process, so leftovers would run during the
        // intro or after it.
        platform::timers().clear();
        platform::transitions().clear();
    }
    void TearDown() override {
        platform::timers().clear();
        platform::transitions().clear();
        GameTest::TearDown();
    }
};

TEST_F(IntroTest, LogoThenCardThenTheMenuAfter3700Ms) {
    auto stage = platform::newGroup();
    std::vector<std::string> events;
    IntroLook look;
    look.loadSound = [&](const std::string& f) { events.push_back("load " + f); };
    look.playSound = [&] { events.push_back("play@" + std::to_string(int(platform::clock().nowMs()))); };
    look.stopSound = [&] { events.push_back("stop"); };
    look.gotoMenu = [&] { events.push_back("menu@" + std::to_string(int(platform::clock().nowMs()))); };
    look.text = [](const std::string&, const std::string&, double) {
        auto t = std::make_shared<platform::DisplayObject>();
        t->setWidth(759.2); // wider than the card less 30: scaled to half
        return t;
    };
    runIntro(*stage, 569, 320, look);
    ASSERT_EQ(stage->children().size(), 3u);
    // Held by shared pointers, so both objects can still be read after the intro has emptied the
    // stage.
    auto logo = stage->children()[1];
    auto card = std::static_pointer_cast<platform::Group>(stage->children()[2]);
    EXPECT_NEAR(card->children()[1]->xScale, 0.5, 1e-9);
    EXPECT_NEAR(card->children()[1]->y, 146.6 - 19, 1e-9);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0] == "load Resource/Sounds/splash1.mp3" ||
                events[0] == "load Resource/Sounds/splash2.mp3")
        << events[0];

    // Just past the sound's start at 300 ms: the logo is at full size and the card still
    // invisible.
    runTo(320);
    EXPECT_NEAR(logo->alpha, 1, 1e-9);
    EXPECT_NEAR(logo->xScale, 1.3, 1e-9);
    EXPECT_EQ(card->alpha, 0);
    runTo(2050);
    EXPECT_NEAR(logo->alpha, 0, 1e-9);
    runTo(2320);
    EXPECT_NEAR(card->alpha, 1, 1e-9);
    // The pair at 3690 and 3750 brackets the end at 3700 ms with room for the length of a frame.
    runTo(3690);
    EXPECT_EQ(stage->children().size(), 3u);
    runTo(3750);
    EXPECT_TRUE(stage->children().empty());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].substr(0, 5), "play@");
    // The callback can only run on a frame, so it may come up to about 17 ms late.
    EXPECT_NEAR(std::stoi(events[1].substr(5)), 300, 17);
    EXPECT_EQ(events[2], "stop");
    EXPECT_NEAR(std::stoi(events[3].substr(5)), 3700, 50);
}

} // namespace game::test
