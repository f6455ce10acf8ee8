/*
 * Drives the race clock one frame at a time and checks the elapsed time, the pauses and the two
 * ways in which a run stops being tracked: more than 60000 ms, or 300 frames without movement.
 * land() starts both the time and the tracking, frame() moves them on and returns the event of
 * that frame, and finish() freezes the reading. The time is passed in as an argument, so a test
 * decides which ticks the race gets to see.
 */
#include "Classes/Race/RaceClock.hpp"
#include "platform/core/Clock.hpp"

#include <gtest/gtest.h>

using game::race::RaceClock;
using Ev = RaceClock::FrameEvent;

namespace {
// A race on the stepped platform clock: each frame advances it by one frame, then runs the frame work.
struct SteppedRace {
    platform::Clock clock;
    RaceClock race;
    double x = 100, y = 50;
    // The default step of one whole unit keeps the idle count at zero; tests that want a standing
    // car pass 0.
    Ev frame(double dx = 1) {
        clock.advanceFrame();
        x += dx;
        return race.frame(clock.nowMs(), x, y);
    }
};
} // namespace

TEST(RaceClock, StartsAtTheLandingAndSkipsPauses) {
    SteppedRace r;
    for (int i = 0; i < 90; ++i)
        r.frame(); // falling onto the track: no clock yet
    EXPECT_EQ(r.race.myTime(), 0);
    EXPECT_FALSE(r.race.landed());
    r.race.land(r.clock.nowMs(), r.x, r.y);
    for (int i = 0; i < 60; ++i)
        r.frame();
    EXPECT_NEAR(r.race.myTime(), 1000, 1e-6);

    r.race.pause(r.clock.nowMs());
    for (int i = 0; i < 600; ++i)
        r.clock.advanceFrame(); // paused: no frame work runs
    // Resuming takes the 600 paused frames, ten seconds, out of the reading, so the next frame
    // adds just one sixtieth of a second.
    r.race.resume(r.clock.nowMs());
    r.frame();
    EXPECT_NEAR(r.race.myTime(), 1000 + 1000.0 / 60, 1e-6);
    EXPECT_NEAR(r.race.readingAt(r.clock.nowMs()), r.race.myTime(), 1e-6);

    r.race.finish();
    for (int i = 0; i < 30; ++i)
        r.frame();
    EXPECT_NEAR(r.race.myTime(), 1000 + 1000.0 / 60, 1e-6) << "the clock stops at the finish";
}

TEST(RaceClock, SixtySecondsMakeTheRunUntrackedOnce) {
    SteppedRace r;
    r.race.land(r.clock.nowMs(), r.x, r.y);
    int tooSlow = 0;
    double before = 0;
    // The loop runs 100 ms past the limit so that a repeated event would be counted.
    while (r.race.myTime() <= 60000 + 100) {
        Ev e = r.frame();
        if (e == Ev::TooSlow) {
            ++tooSlow;
            EXPECT_GT(r.race.myTime(), 60000);
            EXPECT_LE(before, 60000) << "the first frame past 60000 ms";
        }
        EXPECT_NE(e, Ev::Idling);
        // Holds the reading of the previous frame, which proves that the event came in the very
        // frame that crossed the limit.
        before = r.race.myTime();
    }
    EXPECT_EQ(tooSlow, 1);
    EXPECT_FALSE(r.race.tracked());
}

TEST(RaceClock, ThreeHundredIdleFramesMakeTheRunUntracked) {
    SteppedRace r;
    // From 100.5 the steps lead to 100.1 and back to 100.5, so the whole part stays 100.
    r.x = 100.5;
    r.race.land(r.clock.nowMs(), r.x, r.y);
    // Movement within the same whole map unit counts as standing still.
    for (int i = 0; i < 299; ++i)
        ASSERT_EQ(r.frame(i % 2 ? 0.4 : -0.4), Ev::None) << i;
    EXPECT_EQ(r.race.framesIdled(), 299);
    EXPECT_EQ(r.frame(0), Ev::Idling);
    EXPECT_FALSE(r.race.tracked());
    // Untracked: neither toast shows again.
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(r.frame(0), Ev::None);
}

TEST(RaceClock, MovingToAnotherWholeUnitRestartsTheIdleCount) {
    SteppedRace r;
    r.race.land(r.clock.nowMs(), r.x, r.y);
    for (int i = 0; i < 250; ++i)
        r.frame(0);
    // Without a restart of the count, the event would come 50 frames after this move instead of
    // 300.
    EXPECT_EQ(r.frame(1), Ev::None);
    EXPECT_EQ(r.race.framesIdled(), 0);
    for (int i = 0; i < 299; ++i)
        ASSERT_EQ(r.frame(0), Ev::None);
    EXPECT_EQ(r.frame(0), Ev::Idling);
}

TEST(RaceClock, ANewLandingTracksAgain) {
    SteppedRace r;
    r.race.land(r.clock.nowMs(), r.x, r.y);
    for (int i = 0; i < 300; ++i)
        r.frame(0);
    ASSERT_FALSE(r.race.tracked());
    // The same clock object is landed again: this must clear the idle count as well as turn
    // tracking back on.
    r.race.land(r.clock.nowMs(), r.x, r.y);
    EXPECT_TRUE(r.race.tracked());
    EXPECT_EQ(r.race.framesIdled(), 0);
}
