/*
 * Checks that clock time follows counted frames, not real time, and that work posted from another
 * thread waits for a drain.
 */
#include "platform/core/Clock.hpp"
#include "platform/core/EventQueue.hpp"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(Clock, AdvancesByWholeFramesAndStandsStillWhileSuspended) {
    Clock c;
    for (int i = 0; i < 60; ++i)
        c.advanceFrame();
    EXPECT_EQ(c.frame(), 60u);
    EXPECT_DOUBLE_EQ(c.nowMs(), 1000.0);
    c.setSuspended(true);
    c.advanceFrame();
    c.advance(500);
    EXPECT_DOUBLE_EQ(c.nowMs(), 1000.0);
    c.setSuspended(false);
    c.setStartEpoch(100.0);
    EXPECT_DOUBLE_EQ(c.epochSeconds(), 101.0);
}

TEST(EventQueue, RunsWorkerPostsOnTheDrainingThreadInOrder) {
    EventQueue q;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            q.post([&seen, i] { seen.push_back(i); });
    });
    // Joining before the drain makes 100 the exact count and keeps the unlocked vector to one
    // thread.
    worker.join();
    // Nothing has run before this call.
    EXPECT_EQ(q.drain(), 100u);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}
