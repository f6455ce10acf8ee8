/*
 * Checks the content area chosen for a screen size: from 3:2 upwards the height stays 320 and the
 * width grows, while squarer screens keep 480 and grow taller.
 */
#include "config.hpp"

#include <gtest/gtest.h>

TEST(ScreenConfig, ContentAreaByAspectRatio) {
    struct Case {
        int w, h;
        double cw, ch;
    };
    // 2400x1080 gives 320 * 2.222 = 711.1, rounded up to 712. Portrait sizes count as landscape.
    const Case cases[] = {
        {1920, 1080, 569, 320}, {1080, 1920, 569, 320}, {2048, 1536, 480, 360}, {960, 640, 480, 320},
        {2880, 1440, 640, 320}, {2400, 1080, 712, 320}, {1280, 1024, 480, 384}, {0, 0, 480, 320},
    };
    for (const auto& c : cases) {
        auto area = game::config::contentAreaFor(c.w, c.h);
        EXPECT_EQ(area.width, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(area.height, c.ch) << c.w << "x" << c.h;
    }
}
