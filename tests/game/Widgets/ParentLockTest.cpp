/*
 * Drives the parent gate as an overlay scene over a blank menu, with real touch and key events on
 * a stepped clock. openParentLock() takes the action to run; a touch settles the gate, the overlay
 * fades out, and only then may the action run, which the fixture counts in actions. Fades need
 * time to pass, so the tests call runMs() before they look at the overlay's name or the count.
 */
#include "Widgets/ParentLock.hpp"

#include "Configs/CoreConfig.hpp"
#include "Configs/TranslationConfig.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/audio/RecordingAudio.hpp"

namespace game::test {

namespace {
class Blank : public platform::Scene {};
} // namespace

class ParentLockTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto& scenes = platform::sceneManager();
        scenes.registerScene<Blank>("Scenes.MenuScene");
        scenes.registerScene<ParentLock>(ParentLock::kSceneName);
        scenes.gotoScene("Scenes.MenuScene");
        device().deviceId = debugDeviceList().front(); // the question is 1 + 1
    }
    void TearDown() override {
        platform::sceneManager().reset();
        ScreenTest::TearDown();
    }
    // Opens the gate and runs 450 ms, enough for the 400 ms fade to end, as the tests touch the
    // keys straight after. The returned reference belongs to the scene manager and is of use only
    // while that gate is open.
    ParentLock& open() {
        openParentLock([this] { ++actions; });
        runMs(450);
        auto* gate = dynamic_cast<ParentLock*>(platform::sceneManager().getScene(ParentLock::kSceneName));
        EXPECT_TRUE(gate);
        return *gate;
    }
    // Touches the centre of the object's bounds on the content, so it works wherever the object
    // sits inside its parents.
    void touch(const std::shared_ptr<platform::DisplayObject>& o) {
        auto b = o->contentBounds();
        platform::input().touch(platform::TouchEvent::Phase::Began, (b.xMin + b.xMax) / 2,
                                (b.yMin + b.yMax) / 2);
        platform::input().touch(platform::TouchEvent::Phase::Ended, (b.xMin + b.xMax) / 2,
                                (b.yMin + b.yMax) / 2);
    }
    std::string overlay() const { return platform::sceneManager().getSceneName("overlay"); }

    int actions = 0;
    game::test::RecordingAudioScope audio;
};

TEST_F(ParentLockTest, TheRightDigitRunsTheActionAfterTheGateClosed) {
    ParentLock& gate = open();
    ASSERT_FALSE(audio->plays().empty());
    EXPECT_EQ(audio->plays()[0].path, "Resource/Sounds/navigationBlocked.mp3");
    EXPECT_GE(audio->plays()[0].channel, 2);
    EXPECT_EQ(gate.gate().question(), "1 + 1 = ?");
    // keys()[1] is the key for 2, the sum of 1 + 1.
    touch(gate.keys()[1]);
    EXPECT_EQ(actions, 0) << "not before the fade";
    runMs(450);
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(actions, 1);
}

TEST_F(ParentLockTest, WrongDigitCloseImageAndTimeLimitCloseWithoutTheAction) {
    ParentLock& first = open();
    touch(first.keys()[2]);
    touch(first.keys()[1]); // a second touch does not count
    runMs(450);
    EXPECT_EQ(overlay(), "");

    ParentLock& second = open();
    touch(second.closeButton());
    runMs(450);
    EXPECT_EQ(overlay(), "");

    open(); // visible after the 400 ms fade; the seven seconds count from then
    // open() has already used 50 ms of the seven seconds, so this stops at 6950 ms with the gate
    // still up. The next 500 ms reach 7450 ms, past the limit at 7000 and the fade that follows
    // it.
    runMs(6900);
    EXPECT_EQ(overlay(), ParentLock::kSceneName);
    runMs(500);
    EXPECT_EQ(overlay(), "") << "seven seconds without an answer";
    EXPECT_EQ(actions, 0);
}

TEST_F(ParentLockTest, AndroidBackClosesAndLeavesTheKeyToOthers) {
    device().platform = "android";
    open();
    EXPECT_FALSE(platform::input().key({platform::KeyEvent::Phase::Down, "back"}));
    runMs(450);
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(actions, 0);
}

TEST_F(ParentLockTest, HeadingQuestionAndPadStayInsideTheWindowInEveryLanguage) {
    ASSERT_TRUE(TranslationConfig::load());
    // The longest headings wrap to three lines at full size; the shortest fit on one.
    for (const char* language : {"en", "nl", "de", "pl", "fr", "ja", "ar"}) {
        SCOPED_TRACE(language);
        currentLocaleShort = language;
        ParentLock& gate = open();
        // The window is 270 units high and centred: at a content height of 320 it runs from 25 to
        // 295, and the pad has to end by 285.
        const double cy = platform::display().contentHeight() / 2, top = cy - 135, bottom = cy + 135;
        const auto heading = gate.heading()->contentBounds(), question = gate.question()->contentBounds();
        EXPECT_GE(heading.yMin, top) << "the heading stays inside the window";
        EXPECT_LE(gate.heading()->numLines(), 2);
        EXPECT_GE(question.yMin, heading.yMax) << "the question stands below the heading";
        EXPECT_LE(question.yMax, gate.keys().front()->contentBounds().yMin) << "and above the pad";
        EXPECT_LE(gate.keys().back()->contentBounds().yMax, bottom - 10)
            << "the pad clears the window's edge";
        // Each gate is closed before the next language, so that open() builds its texts anew in
        // that language.
        touch(gate.closeButton());
        runMs(450);
    }
}

} // namespace game::test
