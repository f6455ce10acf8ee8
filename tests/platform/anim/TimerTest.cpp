/*
 * Runs timers on a clock that moves only when a test moves it, so due times can be checked without
 * waiting. A test creates timers, advances the clock by frames or milliseconds and calls update,
 * which runs the callbacks that have fallen due. Handles and tags then pause, resume or cancel
 * them. Error listeners are shared by the whole process, so the fixture clears them after each
 * test.
 */
#include "platform/anim/Timer.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Errors.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

using namespace platform;

namespace {

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { clockFor.setStartEpoch(0); }
    void TearDown() override { clearUnhandledErrorListeners(); }
    /// One loop frame: timers run at the frame's time, then the clock moves on.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clockFor.advanceFrame();
            timers.update();
        }
    }
    void untilMs(double ms) {
        // The small margin absorbs rounding in the summed frame times, which could otherwise cost
        // one frame too many.
        while (clockFor.nowMs() + 1e-9 < ms)
            frames(1);
    }
    // Must stay above the timers, since members are built in the order of declaration and the
    // timers are given this clock.
    Clock clockFor;
    Timers timers{clockFor};
};

} // namespace

TEST_F(TimerTest, RepeatsTheGivenNumberOfTimesOnTheClockAndThenReadsEmpty) {
    std::vector<std::pair<int, double>> calls;
    auto h = timers.performWithDelay(
        100,
        [&](const TimerEvent& e) {
            calls.push_back({e.count, e.time});
        },
        3);
    frames(5); // 83 ms
    EXPECT_TRUE(calls.empty());
    untilMs(400);
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].first, i + 1);
        // A call may be up to a frame off its due time, but the error must not add up: the third
        // still has to lie within one frame of 300 ms.
        EXPECT_NEAR(calls[i].second, 100.0 * (i + 1), Clock::kFrameMs);
    }
    EXPECT_FALSE(h.active());
    EXPECT_FALSE(h.cancel());
    EXPECT_EQ(timers.count(), 0u);
}

TEST_F(TimerTest, TimersDueInOneFrameFireInTheOrderTheyFellDue) {
    std::string order;
    timers.performWithDelay(80, [&](const TimerEvent&) { order += 'A'; });
    timers.performWithDelay(30, [&](const TimerEvent&) { order += 'B'; });
    timers.performWithDelay(30, [&](const TimerEvent&) { order += 'C'; });
    // One jump makes all three due in the same update. A was created first but is due at 80, after
    // B and C at 30, which keep their order of creation.
    clockFor.advance(100);
    timers.update();
    EXPECT_EQ(order, "BCA");
}

TEST_F(TimerTest, ForeverTimersFireOnceAFrameUntilCancelledFromTheirOwnCallback) {
    // Both 0 and -1 mean no limit.
    for (int iterations : {0, -1}) {
        int count = 0;
        // A delay of 5 ms fits about three times into a frame of 16.7 ms. The 20 frames leave
        // ample room for a sixth call if cancelling from inside the callback did not take hold.
        timers.performWithDelay(
            5,
            [&](const TimerEvent& e) {
                count = e.count;
                if (e.count == 5) e.source.cancel();
            },
            iterations);
        frames(20);
        EXPECT_EQ(count, 5) << "iterations " << iterations;
        EXPECT_EQ(timers.count(), 0u);
    }
}

TEST_F(TimerTest, PauseResumeAndCancelByHandleTagAndAll) {
    struct Case {
        const char* name;
        std::function<void(Timers&, TimerHandle& race1, TimerHandle& menu)> act;
        std::set<std::string> firedBeforeResume;
        std::set<std::string> firedInTheEnd;
    };
    const std::set<std::string> all = {"race1", "race2", "menu"};
    std::vector<Case> cases = {
        {"pause tag", [](Timers& t, auto&, auto&) { EXPECT_EQ(t.pause("race"), 2); }, {"menu"}, all},
        {"pause all", [](Timers& t, auto&, auto&) { EXPECT_EQ(t.pauseAll(), 3); }, {}, all},
        {"pause handle",
         [](Timers&, auto& r1, auto&) { EXPECT_NEAR(r1.pause(), 50, 1e-6); },
         {"race2", "menu"},
         all},
        {"cancel tag", [](Timers& t, auto&, auto&) { EXPECT_EQ(t.cancel("race"), 2); }, {"menu"}, {"menu"}},
        {"cancel all", [](Timers& t, auto&, auto&) { EXPECT_EQ(t.cancelAll(), 3); }, {}, {}},
        {"cancel handle",
         [](Timers& t, auto&, auto& m) { EXPECT_TRUE(t.cancel(m)); },
         {"race1", "race2"},
         {"race1", "race2"}},
    };
    for (auto& c : cases) {
        // Each case has its own clock, so its times count from 0 and nothing carries over.
        Clock clk;
        Timers t(clk);
        std::set<std::string> fired;
        std::map<std::string, double> at;
        auto start = [&](const std::string& name, const std::string& tag) {
            // The name is captured by value because the callback runs long after start has
            // returned.
            return t.performWithDelay(
                100, [&, name](const TimerEvent& e) { fired.insert(name), at[name] = e.time; }, 1, tag);
        };
        auto race1 = start("race1", "race");
        start("race2", "race");
        auto menu = start("menu", "menu");
        clk.advance(50);
        t.update();
        c.act(t, race1, menu);
        clk.advance(100); // t = 150: everything not paused or cancelled is past due
        t.update();
        EXPECT_EQ(fired, c.firedBeforeResume) << c.name;
        // The timers were due at 100 and paused at 50, so 50 ms are left. Resumed at 150, they are
        // silent at 199 and fire at 200.
        t.resumeAll();
        clk.advance(49);
        t.update();
        EXPECT_EQ(fired, c.firedBeforeResume) << c.name << ": a paused timer keeps its remaining 50 ms";
        clk.advance(1);
        t.update();
        EXPECT_EQ(fired, c.firedInTheEnd) << c.name;
        if (fired.count("race1") && !c.firedBeforeResume.count("race1")) {
            EXPECT_DOUBLE_EQ(at["race1"], 200);
        }
    }
}

TEST_F(TimerTest, PauseAndResumeReportTheTimeLeftAndRefuseTheWrongState) {
    auto h = timers.performWithDelay(1000, [](const TimerEvent&) {});
    clockFor.advance(400);
    // A result of -1 means the call was refused, here because the timer is not paused; otherwise
    // pause and resume return the milliseconds left.
    EXPECT_DOUBLE_EQ(h.resume(), -1);
    EXPECT_DOUBLE_EQ(h.pause(), 600);
    EXPECT_DOUBLE_EQ(h.pause(), -1);
    EXPECT_TRUE(h.paused());
    clockFor.advance(5000);
    timers.update();
    EXPECT_TRUE(h.active());
    EXPECT_DOUBLE_EQ(h.resume(), 600);
    EXPECT_EQ(timers.cancel("other"), 0);
    EXPECT_TRUE(h.cancel());
    EXPECT_FALSE(h.active());
    EXPECT_DOUBLE_EQ(h.pause(), -1);
}

TEST_F(TimerTest, AThrowingCallbackIsReportedAndTheOthersStillRun) {
    std::vector<std::string> errors;
    addUnhandledErrorListener([&](const UnhandledErrorEvent& e) {
        errors.push_back(e.message);
        return true;
    });
    bool laterRan = false;
    auto bad = timers.performWithDelay(
        10, [](const TimerEvent&) { throw std::runtime_error("boom"); }, 0);
    timers.performWithDelay(10, [&](const TimerEvent&) { laterRan = true; });
    // Two frames are about 33 ms, so the endless 10 ms timer fires and throws once in each.
    frames(2);
    EXPECT_TRUE(laterRan);
    ASSERT_EQ(errors.size(), 2u) << "a repeating timer that throws keeps running";
    EXPECT_EQ(errors[0], "boom");
    EXPECT_TRUE(bad.active());
}
