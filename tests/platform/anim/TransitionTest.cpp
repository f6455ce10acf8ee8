/*
 * Checks that transitions carry object properties from start to target on a clock moved by hand,
 * and that the easing curves keep their shape. A test puts objects into a group, starts
 * transitions on them and jumps to chosen times; each jump runs one update, which sets the values
 * and calls the callbacks. Cancelling, removal of the object and changes made inside callbacks are
 * tested in the same way.
 */
#include "platform/anim/Transition.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/core/Clock.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

class TransitionTest : public ::testing::Test {
  protected:
    std::shared_ptr<DisplayObject> object(double x = 0) {
        auto o = std::make_shared<DisplayObject>();
        o->x = x;
        // The object needs a parent, because taking it out of its group ends its transitions.
        root->insert(o);
        return o;
    }
    void at(double ms) {
        // Takes a time since the start, not a step: at(200) after at(100) advances by 100. Calls
        // must therefore go forward in time.
        clk.advance(ms - clk.nowMs());
        transitions.update();
    }
    Clock clk;
    Transitions transitions{clk};
    std::shared_ptr<Group> root = std::make_shared<Group>();
};

} // namespace

TEST_F(TransitionTest, MovesFromStartValuesToTargetsAfterTheDelayAndCompletesOnce) {
    auto o = object(20);
    o->alpha = 1;
    std::string events;
    // The string records order and number of callbacks. A '?' instead of 'c' would show that
    // onComplete ran before the final x was written.
    auto h = transitions.to(o, {.values = {{Property::X, 120}, {Property::Alpha, 0}},
                                .time = 1000,
                                .delay = 200,
                                .onStart = [&](DisplayObject&) { events += 's'; },
                                .onComplete = [&](DisplayObject& d) { events += d.x == 120 ? 'c' : '?'; }});
    o->x = 0; // the start value is read when the delay has passed, not when the transition is made
    at(100);
    EXPECT_EQ(events, "");
    at(200);
    EXPECT_EQ(events, "s");
    at(700);
    // The move began at 200, so at 700 half of its 1000 ms has passed: x is halfway from 0 to 120.
    // Starting from the earlier 20 would have given 70.
    EXPECT_DOUBLE_EQ(o->x, 60);
    EXPECT_DOUBLE_EQ(o->alpha, 0.5);
    at(1199);
    EXPECT_TRUE(h.active());
    // This update comes 100 ms after the end at 1200, yet the values must stop at the targets;
    // running on would give an x of 132.
    at(1300);
    EXPECT_EQ(events, "sc");
    EXPECT_DOUBLE_EQ(o->x, 120);
    EXPECT_DOUBLE_EQ(o->alpha, 0);
    EXPECT_FALSE(h.active());
    at(2000);
    EXPECT_EQ(events, "sc");
}

TEST_F(TransitionTest, DeltasAddToTheStartAndFromJumpsThenReturns) {
    auto a = object(10), b = object(10);
    // With delta the values are distances: x goes from 10 to 10 + 30 = 40 and is 25 halfway.
    transitions.to(a, {.values = {{Property::X, 30}, {Property::Rotation, -90}}, .time = 100, .delta = true});
    transitions.from(b, {.values = {{Property::X, 500}, {Property::YScale, 2}}, .time = 100});
    // The jump happens in the call itself, before any update. The values from before the call, 10
    // and 1, become the targets, so yScale is 1.5 halfway.
    EXPECT_DOUBLE_EQ(b->x, 500);
    at(50);
    EXPECT_DOUBLE_EQ(a->x, 25);
    EXPECT_DOUBLE_EQ(b->yScale, 1.5);
    at(100);
    EXPECT_DOUBLE_EQ(a->x, 40);
    EXPECT_DOUBLE_EQ(a->rotation, -90);
    EXPECT_DOUBLE_EQ(b->x, 10);
    EXPECT_DOUBLE_EQ(b->yScale, 1);
}

TEST_F(TransitionTest, PauseResumeAndCancelByHandleTagObjectAndAll) {
    struct Case {
        const char* name;
        std::function<void(Transitions&, TransitionHandle& a, DisplayObject& c)> act;
        double xA, xB, xC;       ///< at 1000 ms, with what was paused still paused
        double endA, endB, endC; ///< after everything paused was resumed and has run out
        // Expected number of onCancel calls; pausing makes none.
        int cancels;
    };
    std::vector<Case> cases = {
        {"pause tag", [](auto& t, auto&, auto&) { EXPECT_EQ(t.pause("a"), 2); }, 50, 50, 100, 100, 100, 100,
         0},
        {"pause object", [](auto& t, auto&, auto& c) { EXPECT_EQ(t.pause(&c), 1); }, 100, 100, 50, 100, 100,
         100, 0},
        {"pause handle", [](auto& t, auto& a, auto&) { EXPECT_TRUE(t.pause(a)); }, 50, 100, 100, 100, 100,
         100, 0},
        {"pause all", [](auto& t, auto&, auto&) { EXPECT_EQ(t.pauseAll(), 3); }, 50, 50, 50, 100, 100, 100,
         0},
        {"cancel tag", [](auto& t, auto&, auto&) { EXPECT_EQ(t.cancel("a"), 2); }, 50, 50, 100, 50, 50, 100,
         2},
        {"cancel object", [](auto& t, auto&, auto& c) { EXPECT_EQ(t.cancel(&c), 1); }, 100, 100, 50, 100, 100,
         50, 1},
        {"cancel handle", [](auto& t, auto& a, auto&) { EXPECT_TRUE(t.cancel(a)); }, 50, 100, 100, 50, 100,
         100, 1},
        {"cancel all", [](auto& t, auto&, auto&) { EXPECT_EQ(t.cancelAll(), 3); }, 50, 50, 50, 50, 50, 50, 3},
    };
    for (auto& c : cases) {
        Clock caseClock;
        Transitions t(caseClock);
        auto caseRoot = std::make_shared<Group>();
        std::shared_ptr<DisplayObject> objs[3];
        int cancels = 0;
        TransitionHandle handles[3];
        for (int i = 0; i < 3; ++i) {
            objs[i] = std::make_shared<DisplayObject>();
            caseRoot->insert(objs[i]);
            handles[i] = t.to(objs[i], {.values = {{Property::X, 100}},
                                        .time = 1000,
                                        .tag = i < 2 ? "a" : "b",
                                        .onCancel = [&](DisplayObject&) { ++cancels; }});
        }
        // At 500 every x is 50, and then the case acts. What is left alone reaches 100 by 1000 ms,
        // while what was paused or cancelled stays at 50.
        caseClock.advance(500);
        t.update();
        c.act(t, handles[0], *objs[2]);
        caseClock.advance(500);
        t.update();
        EXPECT_DOUBLE_EQ(objs[0]->x, c.xA) << c.name;
        EXPECT_DOUBLE_EQ(objs[1]->x, c.xB) << c.name;
        EXPECT_DOUBLE_EQ(objs[2]->x, c.xC) << c.name;
        t.resumeAll();
        caseClock.advance(250);
        t.update();
        // Picks the cases that paused the first object, since a cancelled one would end at 50.
        // With 500 ms left when resumed, 250 more bring it from 50 to 75.
        if (c.xA == 50 && c.endA == 100) {
            EXPECT_DOUBLE_EQ(objs[0]->x, 75) << c.name << ": resumes where it stood";
        }
        caseClock.advance(250);
        t.update();
        EXPECT_DOUBLE_EQ(objs[0]->x, c.endA) << c.name;
        EXPECT_DOUBLE_EQ(objs[1]->x, c.endB) << c.name;
        EXPECT_DOUBLE_EQ(objs[2]->x, c.endC) << c.name;
        EXPECT_EQ(cancels, c.cancels) << c.name;
        // Finished and cancelled transitions alike must be dropped from the list.
        EXPECT_EQ(t.count(), 0u) << c.name;
    }
}

TEST_F(TransitionTest, AnObjectRemovedOrDestroyedEndsItsTransitionSilently) {
    auto removed = object(), destroyed = object();
    int calls = 0;
    auto count = [&](DisplayObject&) { ++calls; };
    auto h1 = transitions.to(
        removed, {.values = {{Property::X, 100}}, .time = 100, .onComplete = count, .onCancel = count});
    auto h2 = transitions.to(
        destroyed, {.values = {{Property::X, 100}}, .time = 100, .onComplete = count, .onCancel = count});
    at(50);
    // The first object leaves its group but is still held here, so its x can be read later. The
    // second loses both the group's reference and this one.
    removed->removeSelf();
    root->remove(destroyed.get());
    destroyed.reset();
    at(60);
    // This is past the planned end at 100, so a transition still alive would have called
    // onComplete. Neither callback may run, and x stays where it was at 50.
    at(200);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(h1.active());
    EXPECT_FALSE(h2.active());
    EXPECT_DOUBLE_EQ(removed->x, 50);
    EXPECT_EQ(transitions.count(), 0u);
}

TEST_F(TransitionTest, CallbacksMayStartAndCancelTransitions) {
    auto o = object();
    TransitionHandle second;
    transitions.to(o, {.values = {{Property::X, 100}}, .time = 100, .onComplete = [&](DisplayObject&) {
                           // Starts and cancels a transition while update is still running. The
                           // new one never gets to move the object, so x stays at 100.
                           second = transitions.to(o, {.values = {{Property::X, 0}}, .time = 100});
                           transitions.cancel(o.get()); // cancels only the new one: the first has ended
                       }});
    at(100);
    EXPECT_FALSE(second.active());
    EXPECT_DOUBLE_EQ(o->x, 100);
}

TEST(Easing, EndpointsSymmetryAndOvershoot) {
    struct Pair {
        const char* name;
        double (*in)(double);
        double (*out)(double);
        double (*inOut)(double);
    };
    using namespace easing;
    std::vector<Pair> pairs = {
        {"quad", inQuad, outQuad, inOutQuad},         {"cubic", inCubic, outCubic, inOutCubic},
        {"expo", inExpo, outExpo, inOutExpo},         {"back", inBack, outBack, inOutBack},
        {"bounce", inBounce, outBounce, inOutBounce}, {"circ", inCirc, outCirc, inOutCirc},
        {"sine", inSine, outSine, inOutSine},         {"elastic", inElastic, outElastic, nullptr},
    };
    for (auto& p : pairs) {
        for (auto f : {p.in, p.out, p.inOut}) {
            // Elastic has no combined form, so its entry is null and must not be called.
            if (!f) continue;
            EXPECT_NEAR(f(0), 0, 1e-9) << p.name;
            EXPECT_NEAR(f(1), 1, 1e-9) << p.name;
        }
        if (p.inOut) {
            EXPECT_NEAR(p.inOut(0.5), 0.5, 1e-9) << p.name;
        }
        // Checks out(t) = 1 - in(1 - t). For quad at 0.3, in(0.7) is 0.49, so out(0.3) has to be
        // 0.51.
        for (double t : {0.1, 0.3, 0.5, 0.7, 0.9})
            EXPECT_NEAR(p.out(t), 1 - p.in(1 - t), 1e-9) << p.name << " out is in mirrored, at " << t;
    }
    EXPECT_NEAR(linear(0.25), 0.25, 1e-12);
    double peak = 0;
    // Samples the curve in steps of 0.001, fine enough to find its highest point within the
    // tolerance of 0.005.
    for (int i = 0; i <= 1000; ++i)
        peak = std::max(peak, outBack(i / 1000.0));
    EXPECT_NEAR(peak, 1.1, 0.005) << "outBack overshoots by about 10 %";
    // The mirror image of the overshoot: the curve first dips below its start.
    EXPECT_LT(inBack(0.3), 0);
    EXPECT_DOUBLE_EQ(byName("outBack")(0.5), outBack(0.5));
    // An unknown name gives a function that returns its input unchanged, not a null pointer, so
    // the result can be called directly.
    EXPECT_DOUBLE_EQ(byName("noSuchEasing")(0.3), 0.3);
}
