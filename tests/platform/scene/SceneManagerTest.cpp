/*
 * Drives a SceneManager through changes, overlays, removals and failures and compares what the
 * scenes report with exact logs. Recorder scenes append a line per phase to the vector behind
 * gLog, and take() drains it so that the next comparison sees only new lines. Time stands still
 * until advance() steps the fixture's clock and updates the manager, so an effect can be stopped
 * halfway and measured. Taps go through the fixture's own Input, which shares its root group with
 * the manager. gLog has to be set before a Recorder runs a phase, because it is written through
 * without a check.
 */
#include "platform/scene/SceneManager.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Errors.hpp"
#include "platform/input/Input.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;
using nlohmann::json;

namespace {

// Points at the running fixture's log from SetUp to TearDown and is null outside that span.
std::vector<std::string>* gLog = nullptr;

/// Logs every phase as "<name> <phase> [will|did]" and, when entered with {"level": n}, the level.
class Recorder : public Scene {
  public:
    void create(const SceneEvent& e) override {
        note("create", e);
        auto hit = std::make_shared<DisplayObject>();
        // With both anchors at 0 the box extends right and down from its position, so it covers
        // 0..100 on both axes; the tap tests choose their points by that.
        hit->anchorX = hit->anchorY = 0;
        hit->setWidth(100);
        hit->setHeight(100);
        // Takes the touch in every phase but logs only Began, so a whole tap gives one line. The
        // captured this ties the box to the scene's lifetime.
        hit->onTouch = [this](const TouchEvent& t) {
            if (t.phase == TouchEvent::Phase::Began) gLog->push_back(name() + " touched");
            return true;
        };
        view().insert(hit);
    }
    void show(const SceneEvent& e) override { note("show", e); }
    void hide(const SceneEvent& e) override { note("hide", e); }
    void destroy(const SceneEvent& e) override { note("destroy", e); }

  private:
    void note(const std::string& what, const SceneEvent& e) {
        std::string line = name() + " " + what;
        // Only show and hide come in two halves; create and destroy get no suffix.
        if (what == "show" || what == "hide") line += e.phase == SceneEvent::Phase::Will ? " will" : " did";
        if (e.json().contains("level")) line += " level=" + e.json()["level"].dump();
        // The parent is set for an overlay's show and hide, giving for example "O show will
        // level=1 over A". Its create and destroy lines carry no parent.
        if (e.parent) line += " over " + e.parent->name();
        gLog->push_back(line);
    }
};

// Member order matters: manager is declared last and so destroyed first, while the root, clock and
// input it was given still exist. The log is declared first and outlives them.
class SceneManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gLog = &log;
        manager.setRoot(root.get());
        manager.setServices(clk, in);
        in.setRoot(root.get());
        for (const char* n : {"A", "B", "C", "O"})
            manager.registerScene<Recorder>(n);
    }
    // The manager is reset while gLog is still set, since a phase run by the reset would write
    // through it. Clearing the error listeners keeps one that captured a test's locals from being
    // called in a later test.
    void TearDown() override {
        manager.reset();
        clearUnhandledErrorListeners();
        gLog = nullptr;
    }
    // The clock moves first so that update() sees the new time. advance(0) is a frame in which no
    // time passes.
    void advance(double ms) {
        clk.advance(ms);
        manager.update();
    }
    // Leaves an empty vector in place of the old one; gLog stays valid because it points at the
    // member, not at its contents.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    void tapAt(double x, double y) {
        in.touch(TouchEvent::Phase::Began, x, y);
        in.touch(TouchEvent::Phase::Ended, x, y);
    }

    std::vector<std::string> log;
    std::shared_ptr<Group> root = std::make_shared<Group>();
    Clock clk;
    Input in;
    SceneManager manager;
};

using Lines = std::vector<std::string>;

} // namespace

// A change without a time runs all its phases inside gotoScene. A timed one stops after the "will"
// phases, and the "did" phases follow when the effect ends.
TEST_F(SceneManagerTest, PhasesComeInOrderWithParamsAndHiddenScenesAreRemoved) {
    ASSERT_TRUE(manager.gotoScene("A", {.params = json{{"level", 3}}}));
    EXPECT_EQ(take(), (Lines{"A create level=3", "A show will level=3", "A show did level=3"}));
    EXPECT_EQ(manager.getSceneName("current"), "A");

    manager.gotoScene("B", {.effect = platform::SceneEffect::Fade, .time = 400});
    EXPECT_EQ(take(), (Lines{"B create", "A hide will level=3", "B show will"}));
    EXPECT_TRUE(manager.inTransition());
    EXPECT_TRUE(in.blocked());
    EXPECT_TRUE(manager.getScene("A")->view().flattenWhenFaded &&
                manager.getScene("B")->view().flattenWhenFaded)
        << "both screens fade as one picture each";
    // Fade uses the two halves in turn: A goes out over the first 200 ms and B comes in over the
    // second. At 200 both are at 0; at 300 B is at (300 - 200) / 200 = 0.5.
    advance(200);
    EXPECT_DOUBLE_EQ(manager.getScene("A")->view().alpha, 0);
    EXPECT_DOUBLE_EQ(manager.getScene("B")->view().alpha, 0);
    advance(100);
    EXPECT_DOUBLE_EQ(manager.getScene("B")->view().alpha, 0.5);
    advance(100);
    // A is destroyed because the change to B did not ask for keepHidden. Its last events still
    // carry the params it was entered with, not those of B.
    EXPECT_EQ(take(), (Lines{"A hide did level=3", "A destroy level=3", "B show did"}));
    EXPECT_FALSE(in.blocked());
    EXPECT_EQ(manager.getScene("A"), nullptr);
    // The previous name outlives the scene itself, so it must not be taken as a sign that getScene
    // will find something.
    EXPECT_EQ(manager.getSceneName("previous"), "A");
    EXPECT_EQ(root->numChildren(), 1u) << "one scene layer";
    EXPECT_EQ(static_cast<Group*>(root->child(0))->numChildren(), 1u) << "only B's view is left";
}

// keepHidden belongs to the request that leaves a scene: going to B with it keeps A, not B.
TEST_F(SceneManagerTest, KeptHiddenScenesComeBackWithoutCreateAndGoOnRemoveHidden) {
    manager.gotoScene("A");
    manager.gotoScene("B", {.keepHidden = true});
    take();
    ASSERT_NE(manager.getScene("A"), nullptr);
    EXPECT_FALSE(manager.getScene("A")->view().isVisible);
    // The kept A gets the new params through its show event, as no create runs. B is kept in its
    // turn by the same option, which is why removeHidden() has something to destroy.
    manager.gotoScene("A", {.params = json{{"level", 2}}, .keepHidden = true});
    EXPECT_EQ(take(), (Lines{"B hide will", "A show will level=2", "B hide did", "A show did level=2"}));
    manager.removeHidden();
    EXPECT_EQ(take(), (Lines{"B destroy"}));
    EXPECT_FALSE(manager.removeScene("A")) << "the current scene is not removed";
}

// Here the old instance is hidden and destroyed before the new one is created, the reverse of a
// change between two names, where create comes first.
TEST_F(SceneManagerTest, GoingToTheCurrentSceneBuildsItAnew) {
    manager.gotoScene("A");
    take();
    manager.gotoScene("A", {.params = json{{"level", 5}}});
    EXPECT_EQ(take(), (Lines{"A hide will", "A hide did", "A destroy", "A create level=5",
                             "A show will level=5", "A show did level=5"}));
}

// own() takes timer handles, listener handles and plain callbacks alike. The change to B has no
// effect time, so the hide is over when gotoScene returns.
TEST_F(SceneManagerTest, WhatASceneOwnsEndsWhenItHides) {
    Timers timers(clk);
    manager.gotoScene("A");
    // The clock never advances in this test, so the timer cannot have fired; only a cancel makes
    // it inactive.
    TimerHandle timer = timers.performWithDelay(1000, [](const TimerEvent&) {});
    Input other;
    ListenerHandle listener = other.addKeyListener([](const KeyEvent&) { return false; });
    bool released = false;
    manager.getScene("A")->own(timer);
    manager.getScene("A")->own(listener);
    manager.getScene("A")->own([&] { released = true; });
    manager.gotoScene("B");
    EXPECT_FALSE(timer.active());
    EXPECT_FALSE(listener.active());
    EXPECT_TRUE(released);
}

TEST_F(SceneManagerTest, RequestsDuringAnEffectOrAPhaseWaitTheirTurn) {
    manager.gotoScene("A");
    manager.gotoScene("B", {.effect = platform::SceneEffect::CrossFade, .time = 300});
    // Asked for during the cross-fade, C is queued and B stays current until the effect is over.
    manager.gotoScene("C");
    EXPECT_EQ(manager.getSceneName("current"), "B");
    // Unlike Fade, CrossFade moves both alphas at once: at 150 of 300 ms one has fallen to 0.5 and
    // the other has risen to 0.5.
    advance(150);
    EXPECT_DOUBLE_EQ(manager.getScene("A")->view().alpha, 0.5);
    EXPECT_DOUBLE_EQ(manager.getScene("B")->view().alpha, 0.5);
    // The update that ends the effect also runs the queued request. That one has no time, so C is
    // current and B already removed when advance() returns.
    advance(150);
    EXPECT_EQ(manager.getSceneName("current"), "C");
    EXPECT_EQ(manager.getSceneName("previous"), "B");
    EXPECT_EQ(manager.getScene("B"), nullptr);
    EXPECT_FALSE(manager.gotoScene("Nowhere"));
}

TEST_F(SceneManagerTest, AModalOverlayBlocksTheSceneBelowUntilItHides) {
    manager.gotoScene("A");
    manager.showOverlay(
        "O",
        {.effect = platform::SceneEffect::Fade, .time = 200, .params = json{{"level", 1}}, .isModal = true});
    EXPECT_EQ(manager.getSceneName("overlay"), "O");
    advance(200);
    auto lines = take();
    EXPECT_EQ(lines, (Lines{"A create", "A show will", "A show did", "O create level=1",
                            "O show will level=1 over A", "O show did level=1 over A"}));
    // The overlay's own box covers 0..100; A's covers 0..100 too: move the overlay's box aside.
    manager.getScene("O")->view().x = 200;
    // 50 lies inside A's box but left of the overlay's, which now spans 200..300, so only the
    // modal flag can stop this tap.
    tapAt(50, 50);
    EXPECT_TRUE(take().empty()) << "A is below the modal overlay";
    // 250 - 200 = 50 falls inside the overlay's own box.
    tapAt(250, 50);
    EXPECT_EQ(take(), (Lines{"O touched"}));

    EXPECT_TRUE(manager.hideOverlay(platform::SceneEffect::Fade, 100));
    EXPECT_EQ(take(), (Lines{"O hide will level=1 over A"}));
    advance(100);
    EXPECT_EQ(take(), (Lines{"O hide did level=1 over A", "O destroy level=1"}));
    EXPECT_EQ(manager.getSceneName("overlay"), "");
    tapAt(50, 50);
    EXPECT_EQ(take(), (Lines{"A touched"}));
    // With no overlay showing there is nothing to hide, and the call says so with false.
    EXPECT_FALSE(manager.hideOverlay());

    manager.showOverlay("O");
    manager.getScene("O")->view().x = 200;
    take();
    tapAt(50, 50);
    EXPECT_EQ(take(), (Lines{"A touched"})) << "a non-modal overlay lets touches beside it through";
    // Leaving the scene takes its overlay along: O is hidden and destroyed completely before B is
    // even created.
    manager.gotoScene("B");
    EXPECT_EQ(take(), (Lines{"O hide will over A", "O hide did over A", "O destroy", "B create",
                             "A hide will", "B show will", "A hide did", "A destroy", "B show did"}));
}

// Exceptions from scene code go to the unhandled-error listener instead of the caller of
// gotoScene, and the requested name becomes current all the same.
TEST_F(SceneManagerTest, AFailingSceneIsReportedAndTheManagerGoesOn) {
    struct Broken : Scene {
        void create(const SceneEvent&) override { throw std::runtime_error("no picture"); }
    };
    manager.registerScene<Broken>("Broken");
    // A factory may also hand back no scene at all; the name still becomes current and can be left
    // again.
    manager.registerScene("Null", [] { return std::unique_ptr<Scene>(); });
    std::vector<std::string> errors;
    addUnhandledErrorListener(
        [&](const UnhandledErrorEvent& e) { return errors.push_back(e.message), true; });
    manager.gotoScene("Broken");
    EXPECT_EQ(manager.getSceneName("current"), "Broken");
    EXPECT_EQ(errors, (Lines{"no picture"}));
    manager.gotoScene("Null");
    EXPECT_EQ(manager.getSceneName("current"), "Null");
    manager.gotoScene("A");
    EXPECT_EQ(manager.getSceneName("current"), "A");
    // This callback runs when A hides, in the middle of the change to B, so its exception could
    // cut the remaining phases short.
    manager.getScene("A")->own([] { throw std::runtime_error("release failed"); });
    take();
    manager.gotoScene("B");
    EXPECT_EQ(errors.back(), "release failed");
    EXPECT_EQ(take(),
              (Lines{"B create", "A hide will", "B show will", "A hide did", "A destroy", "B show did"}))
        << "a failing release does not break the change";
}

namespace {
// A screen that clears the hidden screens as soon as it is about to show, as the race does.
class Clearer : public Recorder {
  public:
    // Not owned; the factory sets it before the manager can run a phase.
    SceneManager* manager = nullptr;
    void show(const SceneEvent& e) override {
        Recorder::show(e);
        // At this moment the scene being left has had its "will" hide but not its "did", so it
        // does not yet count as hidden.
        if (e.phase == SceneEvent::Phase::Will) manager->removeHidden();
    }
};
} // namespace

TEST_F(SceneManagerTest, RemovingHiddenScenesWhileShowingLeavesTheSceneBeingLeftToTheChange) {
    // A factory is used instead of registerScene<Clearer>() because the manager pointer has to be
    // filled in before the first phase.
    manager.registerScene("X", [this] {
        auto c = std::make_unique<Clearer>();
        c->manager = &manager;
        return c;
    });
    manager.gotoScene("A", {.keepHidden = true});
    manager.gotoScene("X", {.effect = platform::SceneEffect::CrossFade, .time = 300, .keepHidden = true});
    EXPECT_NE(manager.getScene("A"), nullptr) << "still cross-fading out";
    // 400 ms overshoots the 300 ms effect, which simply ends. The log then holds no "A destroy"
    // although X called removeHidden(); A goes only with the second call, once it is really
    // hidden.
    advance(400);
    EXPECT_EQ(take(), (Lines{"A create", "A show will", "A show did", "X create", "A hide will",
                             "X show will", "A hide did", "X show did"}));
    manager.removeHidden();
    EXPECT_EQ(take(), (Lines{"A destroy"}));
}

TEST_F(SceneManagerTest, SlidesMoveBothScreensAndFromEffectsComeInOverTheOldOne) {
    // Halfway offsets are half the content size: 400 / 2 = 200 across and 200 / 2 = 100 down.
    // Slides move both views, while the From effects leave the old one at 0, 0.
    manager.setContentSize(400, 200);
    using E = SceneEffect;
    struct Case {
        E effect;
        double enterX, enterY, leaveX, leaveY; // halfway through
    };
    const Case cases[] = {
        {E::SlideLeft, 200, 0, -200, 0}, {E::SlideRight, -200, 0, 200, 0}, {E::SlideUp, 0, 100, 0, -100},
        {E::SlideDown, 0, -100, 0, 100}, {E::FromBottom, 0, 100, 0, 0},    {E::FromTop, 0, -100, 0, 0},
        {E::FromRight, 200, 0, 0, 0},    {E::FromLeft, -200, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.effect));
        manager.gotoScene("A");
        manager.gotoScene("B", {.effect = c.effect, .time = 300});
        advance(150);
        // These references are good only while their scenes live. A is removed when the effect
        // ends, so after the second advance only b may be read.
        Group& b = manager.getScene("B")->view();
        Group& a = manager.getScene("A")->view();
        EXPECT_DOUBLE_EQ(b.x, c.enterX);
        EXPECT_DOUBLE_EQ(b.y, c.enterY);
        EXPECT_DOUBLE_EQ(a.x, c.leaveX);
        EXPECT_DOUBLE_EQ(a.y, c.leaveY);
        EXPECT_TRUE(a.isVisible);
        advance(150);
        EXPECT_DOUBLE_EQ(b.x, 0);
        EXPECT_DOUBLE_EQ(b.y, 0);
        EXPECT_EQ(manager.getScene("A"), nullptr);
    }
    manager.showOverlay("O", {.effect = platform::SceneEffect::FromBottom, .time = 200});
    advance(100);
    EXPECT_DOUBLE_EQ(manager.getScene("O")->view().y, 100) << "an overlay rises from the bottom";
    advance(100);
    // Hiding with FromBottom plays the move backwards, so halfway down the offset is 100 again.
    manager.hideOverlay(platform::SceneEffect::FromBottom, 200);
    advance(100);
    EXPECT_DOUBLE_EQ(manager.getScene("O")->view().y, 100) << "and goes back down";
}

namespace {
// A screen that clears the hidden screens while it is being built.
class EagerClearer : public Recorder {
  public:
    SceneManager* manager = nullptr;
    // Calls removeHidden() before this scene has been shown, when a test of visibility alone could
    // take it for a hidden one.
    void create(const SceneEvent& e) override {
        Recorder::create(e);
        manager->removeHidden();
        EXPECT_FALSE(manager->removeScene(name())) << "nor can it remove itself";
    }
};
} // namespace

TEST_F(SceneManagerTest, AScreenClearingHiddenScreensWhileBuiltKeepsItself) {
    for (const char* n : {"X", "Y"})
        manager.registerScene(n, [this] {
            auto c = std::make_unique<EagerClearer>();
            c->manager = &manager;
            return c;
        });
    // Going to B leaves A hidden and kept; going to X then makes B the scene being left. X's
    // create thus meets one scene of each kind, and only A may go.
    manager.gotoScene("A", {.keepHidden = true});
    manager.gotoScene("B", {.keepHidden = true});
    manager.gotoScene("X", {.effect = platform::SceneEffect::Fade, .time = 200, .keepHidden = true});
    EXPECT_EQ(manager.getScene("A"), nullptr) << "a hidden screen goes";
    EXPECT_NE(manager.getScene("B"), nullptr) << "the one being left stays for the effect";
    EXPECT_FALSE(manager.removeScene("B"));
    advance(200);
    // The overlay clears hidden scenes during its own create too, and neither it nor the current X
    // may be lost.
    manager.showOverlay("Y");
    EXPECT_EQ(manager.getSceneName("current"), "X");
    EXPECT_EQ(manager.getSceneName("overlay"), "Y");
    auto lines = take();
    for (const char* line : {"X show did", "Y show did over X"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

namespace {
// A screen whose button leaves it and then goes on using the screen, as release handlers do.
class Leaver : public Scene {
  public:
    // Counts living instances, which shows when the object is deleted as opposed to when the
    // manager stops finding it.
    static inline int alive = 0;
    SceneManager* manager = nullptr;
    std::string pressed;
    Leaver() { ++alive; }
    ~Leaver() override { --alive; }
    void create(const SceneEvent&) override {
        auto button = std::make_shared<DisplayObject>();
        button->anchorX = button->anchorY = 0;
        button->setWidth(100);
        button->setHeight(100);
        // gotoScene runs from inside this scene's own listener, and the listener then writes to
        // pressed through this. Deleting the scene during the call would leave that write without
        // an object.
        button->onTouch = [this](const TouchEvent& t) {
            if (t.phase != TouchEvent::Phase::Ended) return true;
            manager->gotoScene("A");
            EXPECT_EQ(alive, 1) << "the screen is still there for the rest of its listener";
            pressed = "left";
            return true;
        };
        view().insert(button);
    }
};
} // namespace

TEST_F(SceneManagerTest, AScreenLeftFromItsOwnListenerIsDeletedAtTheNextFrame) {
    manager.registerScene("L", [this] {
        auto l = std::make_unique<Leaver>();
        l->manager = &manager;
        return l;
    });
    manager.gotoScene("L");
    tapAt(50, 50);
    EXPECT_EQ(manager.getSceneName("current"), "A");
    EXPECT_EQ(manager.getScene("L"), nullptr);
    EXPECT_EQ(Leaver::alive, 1);
    // One update with no time passing is enough to delete the scene that was left.
    advance(0);
    EXPECT_EQ(Leaver::alive, 0);
}
