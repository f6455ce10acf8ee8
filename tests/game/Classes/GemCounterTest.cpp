/*
 * Checks the counter's arithmetic without a display: the steps towards a new balance, the sound
 * for a rise, the box width and the layout. A state starts at a shown value, update gives it a
 * target, and step is called until it returns true.
 */
#include "Classes/GemCounter.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace game {

namespace {
// Collects the number shown after each step, the last one included. The guard ends a counter that
// never finishes, so the test fails instead of hanging.
std::vector<int> run(GemCounterState& c) {
    std::vector<int> shown;
    for (int guard = 0; guard < 1000; ++guard) {
        bool done = c.step();
        shown.push_back(c.shown());
        if (done) break;
    }
    return shown;
}
} // namespace

TEST(GemCounter, RisesInTwelfthsRoundedUpAndReachesTheTargetExactly) {
    GemCounterState ten(0);
    ten.update(10, false);
    EXPECT_EQ(run(ten), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Each step adds a twelfth of what is left, rounded up: 30 gives 3, 27 gives 3, 24 gives 2.
    // From 12 left on it is 1 a step, so 8 steps to 18 and 12 more make 20.
    GemCounterState thirty(0);
    thirty.update(30, false);
    auto steps = run(thirty);
    ASSERT_EQ(steps.size(), 20u);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 11),
              (std::vector<int>{3, 6, 8, 10, 12, 14, 16, 18, 19, 20, 21}));
    EXPECT_EQ(steps.back(), 30);
    EXPECT_FALSE(thirty.animating());
}

TEST(GemCounter, AFallShowsAtTheFirstStep) {
    GemCounterState c(995);
    c.update(5, false);
    EXPECT_EQ(run(c), std::vector<int>{5});
    c.update(5, false);
    EXPECT_TRUE(c.step()) << "no change ends at once";
}

TEST(GemCounter, CoinSoundsByTheSizeOfTheRise) {
    struct Case {
        int from, to;
        bool sound;
        const char* file;
    };
    // A rise of 5 is silent, 6 to 9 plays one file and 10 the next. A fall, or a false flag, gives
    // no sound.
    const Case cases[] = {
        {0, 5, true, nullptr},
        {0, 6, true, "Resource/Sounds/multicoin5.mp3"},
        {0, 9, true, "Resource/Sounds/multicoin5.mp3"},
        {0, 10, true, "Resource/Sounds/multicoin10.mp3"},
        {20, 5, true, nullptr},
        {0, 100, false, nullptr},
    };
    for (const auto& c : cases) {
        GemCounterState counter(c.from);
        auto sound = counter.update(c.to, c.sound);
        EXPECT_EQ(sound, c.file ? std::optional<std::string>(c.file) : std::nullopt)
            << c.from << "->" << c.to;
    }
}

TEST(GemCounter, TheBoxWidensForMoreDigitsAndNeverNarrows) {
    GemCounterState c(995);
    EXPECT_EQ(c.widthFor(20), 60);
    // The state remembers the widest box, so the order of these calls matters: the 10 would get 60
    // if asked first.
    EXPECT_EQ(c.widthFor(40), 72);
    EXPECT_EQ(c.widthFor(10), 72);
}

TEST(GemCounter, LayoutAtTheTopRightClearOfTheInsets) {
    // A third of each inset counts: 569 - 45 / 3 = 554 and 30 / 3 + 6.4 = 16.4.
    auto l = gemCounterLayout(569, 30, 45, 72);
    EXPECT_DOUBLE_EQ(l.boxRight, 554);
    EXPECT_DOUBLE_EQ(l.boxTop, 16.4);
    EXPECT_DOUBLE_EQ(l.numberRight, 550);
    EXPECT_DOUBLE_EQ(l.centreY, 32.4);
    EXPECT_DOUBLE_EQ(l.iconX, 554 - 72 + 12);
}

} // namespace game
