/*
 * Checks that closing the services releases what they own and that they can start again in the
 * same process. Weak pointers watch a timer callback's capture and an object on the stage.
 */
#include "platform/core/Shutdown.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/display/DisplayTestSupport.hpp"
#include "platform/display/Text.hpp"

#include <SDL_ttf.h>
#include <memory>

using namespace platform;

namespace {
using ShutdownTest = displaytest::DisplayFixture;
} // namespace

TEST_F(ShutdownTest, ClosingFreesWhatTheLoopHeldShutsTheLibrariesAndEverythingOpensAgain) {
    start(400, 100, 400, 100);
    auto text = newText({&display().stage(), "Brummo", 0, 0, 0, kSystemFont, 20, TextAlign::Left});
    const double width = text->width();
    ASSERT_GT(width, 0);
    ASSERT_NE(TTF_WasInit(), 0);
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    timers().performWithDelay(1000, [held](const TimerEvent&) {});
    std::weak_ptr<DisplayObject> onStage = text;
    // The local references go first, leaving the timer and the stage as the owners, so expiry
    // afterwards proves that closing let go.
    held.reset();
    text.reset();

    closeServices();
    EXPECT_TRUE(watch.expired()) << "a pending timer's callback goes with the loop";
    EXPECT_TRUE(onStage.expired()) << "the stage lets go of its objects";
    EXPECT_FALSE(display().ready());
    EXPECT_EQ(TTF_WasInit(), 0) << "every font closed and the font engine shut";
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);

    start(400, 100, 400, 100);
    auto again = newText({&display().stage(), "Brummo", 0, 0, 0, kSystemFont, 20, TextAlign::Left});
    // An equal width shows that the reopened font measures as the first one did.
    EXPECT_DOUBLE_EQ(again->width(), width) << "fonts open again after the engine was shut";
}
