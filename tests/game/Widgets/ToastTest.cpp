/*
 * Follows toasts through their life on a stepped clock: slide down, stay, slide up, removal and
 * callback. Besides each toast's own schedule, the service runs one shared check every 2600 ms,
 * which goes on while it finds a toast and stops otherwise. The service, timers and transitions
 * are global, so the fixture clears them around each test, and a layer has to be set before a
 * message is created.
 */
#include "Widgets/toastMessagingService.hpp"

#include "game/Classes/GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Shapes.hpp"

namespace game::test {

namespace tms = toastMessagingService;

class ToastTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        layer = platform::newGroup();
        tms::reset();
        // The service gets a plain pointer; the fixture's layer stays the owner, which lets a test
        // destroy it under running toasts.
        tms::setLayer({layer.get(), 480, 320});
        platform::timers().clear();
        platform::transitions().clear();
    }
    void TearDown() override {
        tms::reset();
        platform::timers().clear();
        platform::transitions().clear();
        GameTest::TearDown();
    }
    // The small margin keeps a toast resting at its hidden position from counting as shown through
    // rounding.
    bool onScreen(const Toast& t) const { return !t.gone() && t.messageGroup->y > t.hiddenY() + 1e-6; }

    std::shared_ptr<platform::Group> layer;
};

TEST_F(ToastTest, OneToastShowsForTwoAndAHalfSecondsAndTheCheckStops) {
    int called = 0;
    auto t = tms::createMessage("Hello", [&] { ++called; });
    EXPECT_EQ(t->bannerHeight(), 48);
    // The banner starts exactly its own height above the top edge, so nothing of it shows before
    // showDialogue().
    EXPECT_EQ(t->messageGroup->y, -48);
    t->showDialogue();
    runTo(500);
    EXPECT_NEAR(t->messageGroup->y, 0, 1e-6) << "fully shown after the slide-down";
    runTo(2400);
    EXPECT_TRUE(onScreen(*t));
    EXPECT_EQ(called, 0);
    // The toast ends at 2500 ms; the extra 17 ms let the frame that removes it run.
    runTo(2517);
    EXPECT_TRUE(t->gone());
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(layer->children().empty());
    EXPECT_TRUE(tms::runningToasts().empty());
    // The toast is gone but the check is not due until 2600 ms, so it is still waiting.
    EXPECT_TRUE(tms::checkPending());
    runTo(2617);
    EXPECT_FALSE(tms::checkPending()) << "the check at 2600 ms finds nothing and stops";
}

TEST_F(ToastTest, OverlappingToastsLeaveOnTheirOwnSchedules) {
    auto first = tms::createMessage("one");
    first->showDialogue();
    runTo(1000);
    auto second = tms::createMessage("two");
    second->showDialogue();
    EXPECT_EQ(layer->children().back(), second->messageGroup) << "the newer one is drawn on top";
    runTo(2400);
    EXPECT_TRUE(onScreen(*first));
    EXPECT_TRUE(onScreen(*second));
    runTo(2517);
    EXPECT_TRUE(first->gone());
    EXPECT_TRUE(onScreen(*second));
    runTo(3517);
    EXPECT_TRUE(second->gone());
    EXPECT_TRUE(tms::checkPending()) << "rescheduled at 2600 while the second was up";
    // The check that ran at 2600 ms is due again at 5200, plus one frame; by then both toasts are
    // gone.
    runTo(5217);
    EXPECT_FALSE(tms::checkPending());
}

TEST_F(ToastTest, CleanUpRemovesAtOnceWithoutCallbackOrSlide) {
    int called = 0;
    auto t = tms::createMessage("bye", [&] { ++called; });
    t->showDialogue();
    runTo(300);
    t->cleanUp();
    EXPECT_TRUE(t->gone());
    EXPECT_TRUE(layer->children().empty());
    EXPECT_TRUE(tms::runningToasts().empty());
    // Well past the toast's normal end, so a callback left on a timer would have been seen.
    runTo(6000);
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(tms::checkPending());
    EXPECT_EQ(platform::transitions().count(), 0u);
}

TEST_F(ToastTest, AToastWhoseLayerWentIsGoneAndTheCheckStops) {
    int called = 0;
    auto sliding = tms::createMessage("down", [&] { ++called; });
    sliding->showDialogue();
    runTo(1000);
    auto later = tms::createMessage("up", [&] { ++called; });
    later->showDialogue();
    runTo(2200); // the first is sliding up
    // Destroys the group while one toast is sliding and the other is still up; both must cope
    // without their parent.
    layer.reset();
    EXPECT_TRUE(sliding->gone());
    EXPECT_TRUE(later->gone());
    runTo(9000);
    EXPECT_TRUE(tms::runningToasts().empty());
    EXPECT_FALSE(tms::checkPending()) << "nothing is shown, so nothing is left to check";
    EXPECT_EQ(called, 0);
    EXPECT_EQ(platform::transitions().count(), 0u);
    EXPECT_EQ(platform::timers().count(), 0u);
}

TEST_F(ToastTest, SmallUiMakesALowerBanner) {
    reduceSize = true;
    EXPECT_EQ(tms::createMessage("x")->bannerHeight(), 32);
}

TEST_F(ToastTest, ATextWiderThanTheBannerIsSetSmallerToFitOnItsLine) {
    // The text stands in as a box of the width it would measure.
    tms::setLook({{}, [](const std::string& text, double) {
                      return platform::newRect(nullptr, 0, 0, text == "long" ? 920 : 200, 24);
                  }});
    auto longer = tms::createMessage("long");
    // The 920 wide box is scaled down to the banner's 480 less a margin on each side, while the
    // 200 wide one fits and keeps its scale of 1.
    EXPECT_NEAR(longer->messageText->width() * longer->messageText->xScale, 480 - 2 * tms::kTextMargin, 1e-9);
    EXPECT_EQ(longer->messageText->xScale, longer->messageText->yScale) << "shrunk, not squeezed";
    EXPECT_EQ(tms::createMessage("short")->messageText->xScale, 1);
    tms::setLook({});
}

} // namespace game::test
