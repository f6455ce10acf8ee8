/*
 * Sends screen touches through the platform input to the controller's buttons and checks the
 * steering, the jumps and the look of the buttons. The controller's view has to be in the input's
 * root group, since touches reach the buttons through the display tree. Each button answers on a
 * strip larger than its picture, and the strips of left and right overlap a little.
 */
#include "Classes/controller.hpp"
#include "platform/input/Input.hpp"

#include <gtest/gtest.h>

using namespace game;
using Phase = platform::TouchEvent::Phase;
using D = race::Direction;

namespace {
struct TouchControls : ::testing::Test {
    std::shared_ptr<platform::Group> root = std::make_shared<platform::Group>();
    platform::Input input;
    std::shared_ptr<controller> c;
    int jumps = 0;
    // A 480 x 320 content area: right at x 440, left at 355, jump at 40, all at y 280.
    void SetUp() override {
        input.setRoot(root.get());
        input.setMultiTouch(true);
        c = controller::create(480, 320, 1, input);
        root->insert(c->view());
        c->setJump([this] { ++jumps; });
        c->setEnabled(true);
    }
};
} // namespace

TEST_F(TouchControls, FingersOnTheStripsDriveAndJump) {
    input.touch(Phase::Began, 440, 300, 1);
    EXPECT_EQ(c->getDirection(), D::Right);
    // A held button is drawn at 96 percent, and it returns to full size once its last touch is
    // gone.
    EXPECT_DOUBLE_EQ(c->button("right")->xScale, 0.96);
    input.touch(Phase::Began, 440, 200, 2); // the strip reaches well above the picture
    input.touch(Phase::Ended, 440, 300, 1);
    EXPECT_EQ(c->getDirection(), D::Right) << "the second finger still holds right";
    // Finger 2 still holds right, yet the newer press on left decides the direction.
    input.touch(Phase::Began, 355, 290, 3);
    EXPECT_EQ(c->getDirection(), D::Left);
    input.touch(Phase::Began, 60, 250, 4);
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(c->getDirection(), D::Left);
    // Fingers 2, 3 and 4 are down at this point. Cancelling must release them all, or the car
    // would keep driving with nobody touching the screen.
    input.cancelAllTouches(); // the system takes every touch away
    EXPECT_EQ(c->getDirection(), D::None);
    EXPECT_DOUBLE_EQ(c->button("right")->xScale, 1);
}

TEST_F(TouchControls, WhereTheStripsOverlapRightTakesTheTouch) {
    // x 398 lies in both strips, so this settles which one gets the touch.
    input.touch(Phase::Began, 398, 300, 1); // left strip ends at 400, right begins at 395
    EXPECT_EQ(c->getDirection(), D::Right);
}

TEST_F(TouchControls, DisabledControlsLetTouchesThrough) {
    bool behind = false;
    auto catcher = std::make_shared<platform::DisplayObject>();
    catcher->anchorX = catcher->anchorY = 0;
    catcher->setWidth(480);
    catcher->setHeight(320);
    // The assignment both records the touch and returns true, which marks it as handled.
    catcher->onTouch = [&](const platform::TouchEvent&) { return behind = true; };
    // Index 0 puts the catcher behind the controls, so it gets the touch only when they let it
    // through.
    root->insert(0, catcher);
    c->setEnabled(false);
    input.touch(Phase::Began, 440, 300, 1);
    EXPECT_TRUE(behind);
    EXPECT_EQ(c->getDirection(), D::None);
}

TEST(ControlsLook, FadedAfterTheFirstLevel) {
    platform::Input input;
    EXPECT_DOUBLE_EQ(controller::create(480, 320, 1, input)->button("jump")->alpha, 1);
    // The third argument is the level: on level 1 the buttons are fully opaque, on level 2 they
    // drop to a tenth.
    EXPECT_DOUBLE_EQ(controller::create(480, 320, 2, input)->button("jump")->alpha, 0.1);
}
