/*
 * Checks the numbers behind the race view: the zoom that follows speed, the map position that
 * holds the car in place and the height of the backdrop. ZoomSampler carries state from sample to
 * sample, so the loops of its test build on each other.
 */
#include "Classes/Race/RaceCamera.hpp"

#include <gtest/gtest.h>

using namespace game::race;

TEST(Zoom, StartsZoomedOutAndZoomsInAtStandstill) {
    ZoomSampler z;
    EXPECT_NEAR(z.scale(), 0.4, 1e-12);
    double s = 0;
    // Fifty samples at rest cover half the way from 0.4 to 0.6 and the next fifty the rest, as a
    // mean over 100 samples would.
    for (int i = 0; i < 50; ++i)
        s = z.sample(0);
    EXPECT_NEAR(s, 0.5, 1e-12);
    for (int i = 0; i < 50; ++i)
        s = z.sample(0);
    EXPECT_NEAR(s, 0.6, 1e-12);
    for (int i = 0; i < 100; ++i)
        s = z.sample(-1200); // beyond 600 units/s the cap holds
    EXPECT_NEAR(s, 0.4, 1e-12);
    z.reset();
    EXPECT_NEAR(z.scale(), 0.4, 1e-12);
}

TEST(Camera, HoldRuleKeepsTheChassisOnOnePoint) {
    MapPos start{-40, 80}, hold{60, 150};
    for (double scale : {0.4, 0.5, 0.6}) {
        MapPos m = holdMapPosition(0.6, scale, 480, start, hold, 900, 300);
        // At scale 0.4 the chassis lands at x = -40 + 60 + 0.5 * 480 * 0.2 = 68, and at 0.6 at x =
        // 20. Its own map position of 900 cancels out.
        const double screenX = m.x + 900 * scale, screenY = m.y + 300 * scale;
        EXPECT_NEAR(screenX, start.x + hold.x + 0.5 * 480 * (0.6 - scale), 1e-9);
        EXPECT_NEAR(screenY, start.y + hold.y, 1e-9);
    }
}

TEST(Parallax, RisesWithTheGroundSpan) {
    EXPECT_EQ(parallaxY(300, 100, 100, 200), 300);
    // Half of the span of 200 gives half of the 20 units of rise. Beyond either end the value is
    // clamped, as the next two lines show.
    EXPECT_EQ(parallaxY(300, 200, 100, 200), 290);
    EXPECT_EQ(parallaxY(300, 350, 100, 200), 280);
    EXPECT_EQ(parallaxY(300, 50, 100, 200), 300);
    // A flat level: rest height on or above the line, 20 higher below it.
    EXPECT_EQ(parallaxY(300, 100, 100, 0), 300);
    EXPECT_EQ(parallaxY(300, 101, 100, 0), 280);
    EXPECT_DOUBLE_EQ(parallaxOffset(500, 1500), 1);
}
