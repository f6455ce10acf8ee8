/*
 * Feeds touches and keys into Input by hand and compares the log of what each object heard with
 * the expected order. A fixture supplies the object tree and boxes that write their name, the
 * phase and the touch id to a shared log. A touch is hit-tested from front to back until a handler
 * returns true, unless focus ties it to one object; keys go to listeners in a similar chain. The
 * later tests add cancelling, a modal barrier and blocking on top of that routing.
 */
#include "platform/input/Input.hpp"

#include <gtest/gtest.h>

using namespace platform;
using Phase = TouchEvent::Phase;

namespace {

class InputTest : public ::testing::Test {
  protected:
    // Input receives a bare pointer. The root is declared before it and so is destroyed after it,
    // which keeps the pointer valid for the whole life of Input.
    void SetUp() override { in.setRoot(root.get()); }

    /// A box with its top-left corner at (x, y) that records what it hears and answers `takes`.
    std::shared_ptr<DisplayObject> box(const std::string& name, double x, double y, double w, double h,
                                       bool takes = true, Group* parent = nullptr) {
        auto o = std::make_shared<DisplayObject>();
        o->name = name;
        o->anchorX = o->anchorY = 0;
        o->x = x;
        o->y = y;
        o->setWidth(w);
        o->setHeight(h);
        // The handler is stored in the object itself, so capturing the shared pointer would form a
        // cycle and the object would never be freed.
        DisplayObject* self = o.get();
        o->onTouch = [this, self, takes](const TouchEvent& e) {
            // The phase is used as an index, so these names must stay in the order of the enum.
            static const char* phases[] = {"began", "moved", "ended", "cancelled"};
            EXPECT_EQ(e.target, self);
            log.push_back(self->name + " " + phases[static_cast<int>(e.phase)] + " " + std::to_string(e.id));
            return takes;
        };
        (parent ? parent : root.get())->insert(o);
        return o;
    }
    // Both phases use the same point, so a tap made here never counts as movement.
    void tap(double x, double y, int id = 0) {
        in.touch(Phase::Began, x, y, id);
        in.touch(Phase::Ended, x, y, id);
    }

    std::shared_ptr<Group> root = std::make_shared<Group>();
    Input in;
    std::vector<std::string> log;
};

} // namespace

TEST_F(InputTest, TouchesGoFrontToBackToVisibleObjectsUntilOneTakesThem) {
    auto back = box("back", 0, 0, 100, 100, false);
    auto front = box("front", 50, 50, 100, 100, false);
    auto hidden = box("hidden", 0, 0, 200, 200);
    hidden->isVisible = false;
    auto clear = box("clear", 0, 0, 200, 200);
    clear->alpha = 0;
    // The point lies inside both back (0 to 100) and front (50 to 150). Neither takes the touch,
    // so both appear in the log, front first because it was inserted later.
    in.touch(Phase::Began, 60, 60);
    in.cancelAllTouches();
    EXPECT_EQ(log, (std::vector<std::string>{"front began 0", "back began 0", "front cancelled 0",
                                             "back cancelled 0"}));

    log.clear();
    clear->isHitTestable = true; // invisible catchers take touches when asked to
    in.touch(Phase::Began, 60, 60, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"clear began 0"}));
    in.cancelAllTouches();

    log.clear();
    clear->removeSelf();
    back->onTouch = nullptr;
    auto group = std::make_shared<Group>();
    root->insert(group);
    group->name = "group";
    group->onTouch = [&](const TouchEvent& e) {
        // This handler logs without phase or id, so it keeps to Began to give a single line per
        // touch.
        if (e.phase == Phase::Began) log.push_back("group");
        return false;
    };
    box("child", 200, 200, 10, 10, false, group.get());
    in.touch(Phase::Began, 205, 205, 0);
    in.touch(Phase::Began, 60, 60, 0);
    // Finger 0 begins again without having ended, which cancels its first touch. Those lines are
    // beside the point here and are dropped before comparing.
    std::erase_if(log, [](auto& l) { return l.find("cancelled") != std::string::npos; });
    EXPECT_EQ(log, (std::vector<std::string>{"child began 0", "group", "front began 0"}))
        << "a group hears touches on its children, after them, and nothing outside them";
}

TEST_F(InputTest, AHandlerThatRemovesAnObjectBehindKeepsItFromTheTouch) {
    auto back = box("back", 0, 0, 100, 100);
    auto front = box("front", 0, 0, 100, 100, false);
    auto group = std::make_shared<Group>();
    // Index 0 puts the group behind the boxes, so front is asked before the group's child.
    root->insert(0, group);
    auto inGroup = box("inGroup", 0, 0, 100, 100, true, group.get());
    // This replaces front's recording handler, so an entry in the log could come just from back or
    // inGroup, the two that must stay silent.
    front->onTouch = [&](const TouchEvent&) {
        back->removeSelf();
        group->removeSelf(); // its child is not removed itself, but is out of the tree all the same
        return false;
    };
    tap(10, 10);
    EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, FocusSendsLaterPhasesOfThatTouchOnlyAndEndsWithIt) {
    in.setMultiTouch(true);
    auto a = box("a", 0, 0, 100, 100);
    auto b = box("b", 200, 0, 100, 100);
    // The old handler is copied into base before the new one is assigned, so the box keeps
    // recording as before.
    a->onTouch = [&, base = a->onTouch](const TouchEvent& e) {
        if (e.phase == Phase::Began) in.setFocus(a.get(), e.id);
        return base(e);
    };
    in.touch(Phase::Began, 10, 10, 1);
    in.touch(Phase::Began, 210, 10, 2); // another finger, not focused: hit-tested
    // The two fingers swap places: finger 1 is now over b but still goes to a through its focus,
    // while finger 2 is over a and goes there by hit-testing.
    in.touch(Phase::Moved, 250, 50, 1);
    in.touch(Phase::Moved, 20, 20, 2);
    EXPECT_EQ(in.focus(1), a.get());
    EXPECT_EQ(in.focus(2), nullptr);
    in.touch(Phase::Ended, 250, 50, 1);
    EXPECT_EQ(in.focus(1), nullptr);
    in.touch(Phase::Ended, 20, 20, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a began 1", "b began 2", "a moved 1", "a moved 2", "a ended 1",
                                             "a ended 2"}));

    log.clear();
    in.touch(Phase::Began, 10, 10, 3);
    in.setFocus(nullptr, 3); // released: the rest of the touch is hit-tested again
    // With the focus gone, the position decides again, and x = 210 lies on b.
    in.touch(Phase::Moved, 210, 10, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a began 3", "b moved 3"}));
}

TEST_F(InputTest, WithMultiTouchOffOnlyTheFirstFingerCounts) {
    box("a", 0, 0, 100, 100);
    in.touch(Phase::Began, 10, 10, 1);
    // Finger 2 is ignored for its whole touch, including the moved and ended phases that follow.
    in.touch(Phase::Began, 20, 20, 2);
    in.touch(Phase::Moved, 30, 30, 2);
    in.touch(Phase::Ended, 30, 30, 2);
    in.touch(Phase::Ended, 10, 10, 1);
    in.touch(Phase::Began, 40, 40, 2); // the first finger is up: this one is first now
    EXPECT_EQ(log, (std::vector<std::string>{"a began 1", "a ended 1", "a began 2"}));
    in.setMultiTouch(true);
    in.touch(Phase::Began, 50, 50, 3);
    EXPECT_EQ(log.back(), "a began 3");
}

TEST_F(InputTest, TapsNeedBeganAndEndedOnTheObjectWithoutMovingFar) {
    auto a = box("a", 0, 0, 100, 100, false), b = box("b", 100, 0, 100, 100, false);
    int tapsA = 0, tapsB = 0;
    // The comma expression counts the tap and then returns true, which marks it as taken.
    a->onTap = [&](const TouchEvent&) { return ++tapsA, true; };
    b->onTap = [&](const TouchEvent&) { return ++tapsB, true; };
    tap(50, 50);
    in.touch(Phase::Began, 10, 10);
    in.touch(Phase::Moved, 40, 10);
    // One unit beyond the allowed distance from where the touch began, so no tap may follow.
    in.touch(Phase::Ended, 10 + Input::kTapSlop + 1, 10); // moved too far
    in.touch(Phase::Began, 95, 10);
    // The finger moved just 7 units, so it is the change of object from a to b that rules out the
    // tap.
    in.touch(Phase::Ended, 102, 10); // began on a, ended on b
    EXPECT_EQ(tapsA, 1);
    EXPECT_EQ(tapsB, 0);
    // A tap listener that ends every touch and passes the tap on: the one behind still hears it.
    auto front = box("front", 0, 0, 100, 100, false);
    // Cancelling from inside a tap listener changes the touches while the tap is still being
    // delivered. Returning false must still let a hear it, which raises its count to 2.
    front->onTap = [&](const TouchEvent&) { return in.cancelAllTouches(), false; };
    tap(50, 50);
    EXPECT_EQ(tapsA, 2);
}

TEST_F(InputTest, KeysGoToTheNewestListenerFirstUntilOneTakesThem) {
    std::string order;
    auto h1 = in.addKeyListener([&](const KeyEvent& e) { return order += "1", e.keyName == "back"; });
    auto h2 = in.addKeyListener([&](const KeyEvent& e) { return order += "2", e.keyName == "deleteBack"; });
    auto h3 = in.addKeyListener([&](const KeyEvent&) { return order += "3", false; });
    EXPECT_TRUE(in.key({KeyEvent::Phase::Down, "deleteBack"}));
    // Listener 2 takes the key, so listener 1, the oldest, is not asked.
    EXPECT_EQ(order, "32");
    order.clear();
    h3.remove();
    EXPECT_TRUE(in.key({KeyEvent::Phase::Down, "back"}));
    EXPECT_EQ(order, "21");
    order.clear();
    // Both remaining listeners decline, so the call reports the key as not handled.
    EXPECT_FALSE(in.key({KeyEvent::Phase::Down, "x"}));
    EXPECT_EQ(order, "21");
    EXPECT_FALSE(h3.active());
}

TEST_F(InputTest, CancellingEndsEveryTouchWhereItIsHeld) {
    in.setMultiTouch(true);
    auto a = box("a", 0, 0, 100, 100);
    auto b = box("b", 200, 0, 100, 100);
    in.touch(Phase::Began, 10, 10, 1);
    in.setFocus(a.get(), 1);
    in.touch(Phase::Moved, 250, 10, 1);
    in.touch(Phase::Began, 250, 10, 2);
    // Finger 1 was last over b but is focused on a, so a hears its cancellation; finger 2 has no
    // focus and is cancelled at its position on b.
    in.cancelAllTouches();
    EXPECT_EQ(in.activeTouches(), 0u);
    EXPECT_EQ(in.focus(1), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a began 1", "a moved 1", "b began 2", "a cancelled 1",
                                             "b cancelled 2"}));
    log.clear();
    in.touch(Phase::Began, 10, 10, 3);
    // A second began for a finger that is still down first cancels the old touch at its old place,
    // so a is not left waiting for an end that will not come.
    in.touch(Phase::Began, 250, 10, 3); // the end of the first touch of finger 3 was lost
    EXPECT_EQ(log, (std::vector<std::string>{"a began 3", "a cancelled 3", "b began 3"}));
}

TEST_F(InputTest, AModalBarrierShieldsWhatIsBelowItAndBlockingDropsNewTouches) {
    auto below = box("below", 0, 0, 300, 300, false);
    auto overlay = std::make_shared<Group>();
    root->insert(overlay);
    box("button", 0, 0, 50, 50, false, overlay.get());
    auto above = box("above", 250, 250, 50, 50, false);
    in.setModalBarrier(overlay);
    // The button does not take the touch, yet below hears nothing, because the barrier stops the
    // search behind the overlay. The next tap hits just below and vanishes; the third reaches
    // above, which was inserted after the overlay and lies in front of it.
    tap(10, 10);
    tap(100, 100);
    tap(260, 260);
    EXPECT_EQ(log, (std::vector<std::string>{"button began 0", "button ended 0", "above began 0",
                                             "above ended 0"}));

    log.clear();
    overlay->removeSelf(); // a barrier that left the tree shields nothing
    tap(100, 100);
    // One began and one ended, both from below, which is reachable again.
    EXPECT_EQ(log.size(), 2u);

    log.clear();
    // With several fingers allowed, the second finger's tap can be dropped just because input is
    // blocked, not because another finger is down.
    in.setMultiTouch(true);
    in.touch(Phase::Began, 100, 100, 0);
    in.setFocus(below.get(), 0);
    in.setBlocked(true);
    tap(100, 100, 1);
    EXPECT_FALSE(in.key({KeyEvent::Phase::Down, "back"}));
    in.touch(Phase::Ended, 100, 100, 0); // a held touch still ends where it is held
    EXPECT_EQ(log, (std::vector<std::string>{"below began 0", "below ended 0"}));
}
