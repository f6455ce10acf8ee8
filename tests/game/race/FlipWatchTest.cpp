#include "Classes/Race/FlipWatch.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using game::race::FlipWatch;

TEST(FlipWatch, ACarTippedOverForThreeSecondsInAShortWindowIsPutBackWhateverItDoesMeanwhile) {
    struct Case {
        const char* what;
        std::function<double(double ms)> rotation; // the chassis angle over time
        double putBackBy;                          // ms; 0: never within the 20 s watched
        double notBefore = 3000;
    };
    const double frame = 1000.0 / 60;
    const std::vector<Case> cases = {
        {"lying still on its roof", [](double) { return 180.0; }, 3000 + frame},
        {"on its roof, turns counted", [](double) { return -540.0; }, 3000 + frame},
        {"standing on its nose", [](double) { return 85.0; }, 3000 + frame},
        {"standing on its tail", [](double) { return -80.0; }, 3000 + frame},
        // A car bouncing on its roof and rocking over, now and then upright for a moment.
        {"rocking on its roof, upright one frame in four",
         [&](double ms) { return std::fmod(ms, 4 * frame) < frame ? 0.0 : 170.0; }, 4100},
        // Cartwheeling down a hill: 300 degrees a second, upright only a quarter of each turn.
        {"cartwheeling", [](double ms) { return 300.0 * ms / 1000; }, 4500},
        {"driving up and down steep slopes", [](double ms) { return 45 * std::sin(ms / 700); }, 0},
        {"one roll over a bump, then on its wheels",
         [](double ms) { return ms < 1000 ? 360.0 * ms / 1000 : 0.0; }, 0},
        {"two short tumbles seconds apart",
         [](double ms) { return std::fmod(ms, 6000) < 1500 ? 180.0 : 0.0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlipWatch w;
        double firedAt = 0;
        for (double t = 0; t <= 20000 && firedAt == 0; t += frame)
            if (w.update(c.rotation(t), t)) firedAt = t;
        if (c.putBackBy == 0) {
            EXPECT_EQ(firedAt, 0) << "a driving car is left alone";
        } else {
            EXPECT_GT(firedAt, c.notBefore - 1) << "three seconds tipped over, not less";
            EXPECT_LE(firedAt, c.putBackBy + 1e-6);
        }
    }
}

TEST(FlipWatch, AfterPuttingBackItCountsAfreshAndAGapInFramesCountsOnlyOnce) {
    FlipWatch w;
    double t = 0;
    const double frame = 1000.0 / 60;
    while (!w.update(180, t))
        t += frame;
    EXPECT_NEAR(t, 3000, frame + 1);
    EXPECT_EQ(w.tippedMs(), 0);
    const double again = t;
    while (!w.update(180, t))
        t += frame;
    EXPECT_NEAR(t - again, 3000, frame + 1) << "another three seconds before the next time";
    // A pause of the race stands the clock still; a long jump in time is no more than the window.
    FlipWatch p;
    p.update(180, 0);
    EXPECT_FALSE(p.update(180, 2000));
    EXPECT_TRUE(p.update(180, 3000));
}
