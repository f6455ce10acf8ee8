/*
 * Feeds touches straight into ControlState, with no screen or display objects, and checks the
 * direction and jumps that come out. A touch is a button, a phase and a finger id, and a button
 * stays held as long as one of its ids is down. The newest press sets the direction, and releasing
 * it falls back to a button still held. The returned result tells the caller whether the touch was
 * used, whether it released the button and whether to give up focus.
 */
#include "Classes/Race/ControlState.hpp"

#include <gtest/gtest.h>

using namespace game::race;
using P = ControlState::Phase;
using D = Direction;

namespace {
struct Controls : ::testing::Test {
    ControlState c;
    int jumps = 0;
    void SetUp() override {
        c.setJump([this] { ++jumps; });
        // Needed before any touch, because disabled controls pass touches on instead of acting on
        // them.
        c.setEnabled(true);
    }
};
} // namespace

TEST_F(Controls, PressAndReleaseBothDirections) {
    c.touch(Button::Right, P::Began, 1);
    EXPECT_EQ(c.getDirection(), D::Right);
    c.touch(Button::Left, P::Began, 2);
    EXPECT_EQ(c.getDirection(), D::Left);
    c.touch(Button::Left, P::Ended, 2);
    EXPECT_EQ(c.getDirection(), D::Right);
    c.touch(Button::Right, P::Ended, 1);
    EXPECT_EQ(c.getDirection(), D::None);
}

TEST_F(Controls, TwoFingersOnOneButtonKeepItHeld) {
    c.touch(Button::Right, P::Began, 1);
    c.touch(Button::Right, P::Began, 2);
    // Finger 2 is still down, so the first release must not end the hold.
    c.touch(Button::Right, P::Ended, 1);
    EXPECT_EQ(c.getDirection(), D::Right);
    EXPECT_TRUE(c.held(Button::Right));
    c.touch(Button::Right, P::Ended, 2);
    EXPECT_EQ(c.getDirection(), D::None);
}

TEST_F(Controls, ACancelledTouchReleasesItsButton) {
    c.touch(Button::Left, P::Began, 1);
    c.touch(Button::Right, P::Began, 2);
    auto r = c.touch(Button::Right, P::Cancelled, 2);
    EXPECT_TRUE(r.releaseFocus);
    EXPECT_TRUE(r.released);
    EXPECT_EQ(c.getDirection(), D::Left);
    c.touch(Button::Left, P::Cancelled, 1);
    EXPECT_EQ(c.getDirection(), D::None);
}

TEST_F(Controls, ReleaseOfATouchTheButtonDoesNotHoldChangesNothing) {
    c.touch(Button::Right, P::Began, 1);
    // Finger 1 belongs to the right button. Its end over the left one is consumed, but releases
    // nothing.
    auto r = c.touch(Button::Left, P::Ended, 1);
    EXPECT_TRUE(r.consumed);
    EXPECT_FALSE(r.released);
    // An id that never began on this button must not end the hold of finger 1.
    c.touch(Button::Right, P::Ended, 7);
    c.touch(Button::Right, P::Moved, 1);
    EXPECT_EQ(c.getDirection(), D::Right);
}

TEST_F(Controls, JumpActsOnPressOnlyAndKeepsTheDirection) {
    c.touch(Button::Right, P::Began, 1);
    c.touch(Button::Jump, P::Began, 2);
    c.touch(Button::Jump, P::Moved, 2);
    c.touch(Button::Jump, P::Ended, 2);
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(c.getDirection(), D::Right);
}

TEST_F(Controls, AutodriveKeepsTheDirectionThroughReleases) {
    c.setAutoDrive(true);
    c.setDirection(D::Right);
    c.touch(Button::Left, P::Began, 1);
    c.touch(Button::Left, P::Ended, 1);
    // With autodrive on, a press still steers, but the release neither stops the car nor brings
    // back the earlier right.
    EXPECT_EQ(c.getDirection(), D::Left);
}

TEST_F(Controls, DisabledControlsClearTheDirectionAndPassTouchesOn) {
    c.touch(Button::Right, P::Began, 1);
    c.setEnabled(false);
    auto r = c.touch(Button::Jump, P::Began, 2);
    EXPECT_FALSE(r.consumed);
    EXPECT_TRUE(r.releaseFocus);
    EXPECT_EQ(jumps, 0);
    EXPECT_EQ(c.getDirection(), D::None);
    // Disabling also forgets the held fingers, so the press made before it does not count any
    // longer.
    EXPECT_FALSE(c.held(Button::Right));
}
