/*
 * Checks the frame loop: the order of work within a step, what exceptions and suspensions do to
 * it, and how scripts and SDL events become touches, keys and system events. Callbacks append
 * strings to a log that is compared with a complete list, so a missing, extra or misplaced call
 * shows up. Frames are stepped by hand and time follows the frame count, at 60 frames a second, so
 * no test waits for real time. The services are process-wide and are reset before and after each
 * test.
 */
#include "platform/core/App.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Device.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Reset.hpp"
#include "platform/input/Input.hpp"
#include "platform/net/FakeNetwork.hpp"
#include "platform/scene/SceneManager.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {

// Runs on both sides of a test, because listeners left behind would refer to locals of a test that
// is over.
void resetAll() {
    platform::resetServices();
    clearUnhandledErrorListeners();
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetAll();
        input().setRoot(root.get());
        sceneManager().setRoot(root.get());
    }
    void TearDown() override {
        resetAll();
        // The fixture owns the root and is about to be destroyed, so neither service may keep a
        // pointer to it.
        input().setRoot(nullptr);
        sceneManager().setRoot(nullptr);
    }
    // Builds a box that logs each touch with its id and the current frame. The log is held by
    // reference and must outlive the box, which the root keeps too.
    std::shared_ptr<DisplayObject> touchBox(std::vector<std::string>& log) {
        auto o = std::make_shared<DisplayObject>();
        // With the anchor at 0 the box spans 0 to 100 both ways, so the 10,10 and 20,20 used by
        // the tests hit it.
        o->anchorX = o->anchorY = 0;
        o->setWidth(100);
        o->setHeight(100);
        o->onTouch = [&log](const TouchEvent& e) {
            // Indexed by the phase's numeric value, so the order must follow TouchEvent::Phase.
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            log.push_back(std::string("touch ") + names[static_cast<int>(e.phase)] + " " +
                          std::to_string(e.id) + " @" + std::to_string(platform::clock().frame()));
            return true;
        };
        root->insert(o);
        return o;
    }
    std::shared_ptr<Group> root = std::make_shared<Group>();
};

struct SceneStub : Scene {};

} // namespace

TEST_F(AppTest, AFrameRunsInputTimersTransitionsListenersPhysicsQueueThenDraw) {
    std::vector<std::string> log;
    auto box = touchBox(log);
    // Everything set up from here on is due at frame 0, so a single step has to run it all and the
    // log shows the order.
    app().setInputScript(parseInputScript("0 down 10 10\n"));
    timers().performWithDelay(0, [&](const TimerEvent&) { log.push_back("timer"); });
    transitions().to(box, {.values = {{Property::X, 0}}, .time = 0, .onComplete = [&](DisplayObject&) {
                               log.push_back("transition");
                           }});
    app().addFrameListener([&](const FrameEvent& e) { log.push_back("frame " + std::to_string(e.frame)); });
    app().setPhysicsHook([&] { log.push_back("physics"); });
    eventQueue().post([&] { log.push_back("queue"); });
    auto fake = std::make_unique<FakeNetwork>();
    // The reply is registered for the server's root and also answers the request for a path below
    // it.
    fake->respond("http://srv/", FakeReply::ok("hi"));
    auto previous = setNetwork(std::move(fake));
    network().request("http://srv/a", "GET",
                      [&](const NetworkEvent& e) { log.push_back("net " + e.response); });
    app().setRenderHooks([&] { log.push_back("render"); },
                         [&](const std::string& path) { return log.push_back("screenshot " + path), true; });
    app().scheduleScreenshot("shot.png", 0);
    ASSERT_TRUE(app().step());
    // The network reply comes before the queued function although that was posted first, so the
    // order is the loop's own and not that of registration.
    EXPECT_EQ(log, (std::vector<std::string>{"touch began 0 @0", "timer", "transition", "frame 0", "physics",
                                             "net hi", "queue", "screenshot shot.png"}))
        << "headless: nothing is drawn but the screenshot";
    // The counter moves on at the end of a step: callbacks saw frame 0, and 1 is the frame to
    // come.
    EXPECT_EQ(platform::clock().frame(), 1u);
    log.clear();
    app().setHeadless(false);
    app().step();
    // The timer, transition, reply, queued function and screenshot were used up in the first step,
    // so the lasting hooks are left, now with drawing.
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "physics", "render"}));
    setNetwork(std::move(previous));
}

TEST_F(AppTest, AnExceptionInACallbackBecomesAnUnhandledErrorAndTheLoopGoesOn) {
    std::vector<UnhandledErrorEvent> errors;
    app().addUnhandledErrorListener([&](const UnhandledErrorEvent& e) { return errors.push_back(e), true; });
    int frames = 0;
    // Three sources fail in turn: this timer and the queued function in frame 0, then a listener
    // in frame 1. The errors are expected in that order.
    timers().performWithDelay(0, [](const TimerEvent&) { throw std::runtime_error("timer went wrong"); });
    app().addFrameListener([&](const FrameEvent&) { ++frames; });
    auto bad = app().addFrameListener([](const FrameEvent& e) {
        if (e.frame == 1) throw std::logic_error("listener went wrong");
    });
    // Not a std::exception, so there is no message to take and the report says "unknown error".
    eventQueue().post([] { throw 42; });
    EXPECT_EQ(app().runFrames(3), 3u);
    // The healthy listener ran in all three frames, including the one in which the other listener
    // threw.
    EXPECT_EQ(frames, 3);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].message, "timer went wrong");
    EXPECT_NE(errors[0].stackTrace.find("timer"), std::string::npos);
    EXPECT_EQ(errors[1].message, "unknown error");
    EXPECT_EQ(errors[2].message, "listener went wrong");
    app().reportUnhandledError("by hand", "trace");
    EXPECT_EQ(errors.back().stackTrace, "trace");
}

TEST_F(AppTest, SuspendStopsFramesAndTheClockAndCancelsTouches) {
    std::vector<std::string> log, events;
    auto box = touchBox(log);
    app().addSystemListener([&](const SystemEvent& e) { events.push_back(e.name()); });
    int fired = 0;
    // At 60 frames a second 200 ms is 12 frames, so the suspension after six frames falls halfway.
    timers().performWithDelay(200, [&](const TimerEvent&) { ++fired; });
    EXPECT_EQ(app().runFrames(6), 6u);
    // Still held down when the app is suspended, so the box must be told that the touch was
    // cancelled.
    input().touch(TouchEvent::Phase::Began, 10, 10);
    double before = platform::clock().nowMs();
    app().suspend();
    // A suspended app runs none of the 100 frames asked for and returns instead of waiting.
    EXPECT_EQ(app().runFrames(100), 0u);
    EXPECT_EQ(platform::clock().frame(), 6u);
    EXPECT_DOUBLE_EQ(platform::clock().nowMs(), before);
    EXPECT_EQ(fired, 0);
    app().resume();
    // These are frames 6 to 11, the last at about 183 ms, so the timer is not due yet.
    EXPECT_EQ(app().runFrames(6), 6u);
    EXPECT_EQ(fired, 0) << "the suspension took no time off the timer";
    EXPECT_EQ(app().runFrames(1), 1u); // frame 12, 200 ms
    EXPECT_EQ(fired, 1);
    app().exit();
    EXPECT_FALSE(app().step());
    EXPECT_EQ(events, (std::vector<std::string>{"applicationStart", "applicationSuspend", "applicationResume",
                                                "applicationSuspend", "applicationExit"}))
        << "leaving suspends first, so what a suspension saves is saved";
    EXPECT_EQ(log, (std::vector<std::string>{"touch began 0 @6", "touch cancelled 0 @6"}));
}

TEST_F(AppTest, TheInputScriptPlaysAtItsFramesWithRegisteredVerbs) {
    std::vector<std::string> log;
    auto box = touchBox(log);
    input().addKeyListener([&](const KeyEvent& e) {
        // Releases are left out, so one press gives one entry.
        if (e.phase == KeyEvent::Phase::Down)
            log.push_back("key " + e.keyName + " @" + std::to_string(platform::clock().frame()));
        return true;
    });
    // A verb of the test's own: the process's real verbs (such as "alert") must outlive this test.
    registerInputVerb("ping", [&](const InputCommand& c) {
        // Returning false refuses the arguments: the script's bare "ping" logs nothing and the run
        // goes on.
        if (c.args.size() != 1) return false;
        log.push_back("ping " + c.args[0] + " @" + std::to_string(platform::clock().frame()));
        return true;
    });
    // Suspend and resume share frame 6 and cost no frame. The last two lines are wrong on purpose,
    // a verb without its argument and an unknown verb, and neither may stop the run.
    app().setInputScript(parseInputScript("# a run\n2 down 10 10\n3 move 20 20\n4 up 20 20\n5 key back\n"
                                          "6 suspend\n6 resume\n7 ping 1\n7 ping\n8 nosuchverb\n"));
    sceneManager().registerScene<SceneStub>("Scenes.Start");
    EXPECT_EQ(app().runFrames(10), 10u);
    EXPECT_EQ(log, (std::vector<std::string>{"touch began 0 @2", "touch moved 0 @3", "touch ended 0 @4",
                                             "key back @5", "ping 1 @7"}));
    EXPECT_EQ(app().statusLine(), "frame 10 scene none");
    sceneManager().gotoScene("Scenes.Start");
    EXPECT_EQ(app().statusLine(), "frame 10 scene Scenes.Start");
}

TEST_F(AppTest, AHeadlessRunStopsAtItsFrameLimitAndTakesTheLastScreenshot) {
    std::vector<std::string> shots, events;
    app().addSystemListener([&](const SystemEvent& e) { events.push_back(e.name()); });
    app().setRenderHooks(nullptr, [&](const std::string& p) { return shots.push_back(p), true; });
    // Without a frame number the picture is taken when the run ends, wherever that is: here at
    // frame 10, not at the limit of 30.
    app().scheduleScreenshot("end.png", std::nullopt);
    app().setFrameLimit(30);
    app().setInputScript(parseInputScript("10 suspend\n"));
    EXPECT_EQ(app().run(), 0);
    EXPECT_EQ(platform::clock().frame(), 10u)
        << "a headless run with nothing to resume it ends at the suspension";
    EXPECT_EQ(shots, (std::vector<std::string>{"end.png"}));
    EXPECT_EQ(events.back(), "applicationExit");

    // The first run has ended the app and moved the clock, while the next script counts its frames
    // from 0.
    resetAll();
    app().setFrameLimit(30);
    // Frame 500 can never be reached, as frames stand still during a suspension and the limit is
    // 30. The resume is therefore taken early, and the run goes on to its limit.
    app().setInputScript(parseInputScript("10 suspend\n500 resume\n"));
    app().run();
    EXPECT_EQ(platform::clock().frame(), 30u) << "the script's resume comes at once while no frames pass";
}

TEST_F(AppTest, SdlEventsBecomeTouchesKeysAndSystemEvents) {
    std::vector<std::string> touches, keys;
    // Several touches are down at once below, and each has to come through with its own id.
    input().setMultiTouch(true);
    input().addTouchFilter([&](const TouchEvent& e) {
        // An entry reads phase:id@x,y, so "2:1@10,50" is touch 1 ending at 10,50.
        touches.push_back(std::to_string(static_cast<int>(e.phase)) + ":" + std::to_string(e.id) + "@" +
                          std::to_string(int(e.x)) + "," + std::to_string(int(e.y)));
        return true;
    });
    input().addKeyListener([&](const KeyEvent& e) { return keys.push_back(e.keyName), true; });
    // SDL gives fingers as fractions of the window and the mouse in window units, and the flag
    // tells which. Different scales show that each takes its own path: the mouse at 40,60 becomes
    // 20,30 and a finger at 0.1,0.5 becomes 10,50.
    app().setPositionMapper([](bool fraction, double x, double y, double& cx, double& cy) {
        cx = fraction ? x * 100 : x / 2;
        cy = fraction ? y * 100 : y / 2;
    });
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 40;
    e.button.y = 60;
    app().handleSdlEvent(e);
    // SDL also sends mouse events made from touches, marked with this id. Taking them would report
    // each finger twice.
    e.button.which = SDL_TOUCH_MOUSEID; // the mouse copy of a finger is ignored
    app().handleSdlEvent(e);
    auto finger = [&](Uint32 type, SDL_FingerID id, float x) {
        SDL_Event f{};
        f.type = type;
        f.tfinger.fingerId = id;
        f.tfinger.x = x;
        f.tfinger.y = 0.5f;
        app().handleSdlEvent(f);
    };
    // SDL's finger ids are arbitrary and are mapped to small ones. The mouse still holds 0, so 77
    // gets 1 and 99 gets 2; lifting 77 frees 1 for finger 55.
    finger(SDL_FINGERDOWN, 77, 0.1f);
    finger(SDL_FINGERDOWN, 99, 0.2f);
    finger(SDL_FINGERUP, 77, 0.1f);
    finger(SDL_FINGERDOWN, 55, 0.3f); // takes the lowest free id again
    EXPECT_EQ(touches,
              (std::vector<std::string>{"0:0@20,30", "0:1@10,50", "0:2@20,50", "2:1@10,50", "0:1@30,50"}));

    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    // Escape gives a desktop keyboard the same "back" as Android's own key.
    k.key.keysym.sym = SDLK_ESCAPE;
    app().handleSdlEvent(k);
    k.key.keysym.sym = SDLK_AC_BACK;
    app().handleSdlEvent(k);
    k.key.keysym.sym = SDLK_BACKSPACE;
    app().handleSdlEvent(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"back", "back", "deleteBack"}));

    app().start();
    SDL_Event w{};
    w.type = SDL_WINDOWEVENT;
    w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The same event is sent twice, first headless and then with a window, so only the mode can
    // make the difference.
    app().handleSdlEvent(w);
    EXPECT_FALSE(app().suspended()) << "headless there is no window to lose";
    app().setHeadless(false);
    app().handleSdlEvent(w);
    EXPECT_TRUE(app().suspended());
    w.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    app().handleSdlEvent(w);
    EXPECT_FALSE(app().suspended());
    SDL_Event q{};
    q.type = SDL_QUIT;
    app().handleSdlEvent(q);
    EXPECT_TRUE(app().exiting());
}

TEST_F(AppTest, ABackKeyNoScreenTakesLeavesTheAppOnAndroidOnly) {
    bool take = true;
    // Reads take by reference, so each case can change the answer without registering a new
    // listener.
    input().addKeyListener([&](const KeyEvent& e) { return e.keyName == "back" && take; });
    struct Case {
        const char* platform;
        bool taken, blocked;
        std::uint64_t lastFrame; // of a 20-frame run that presses back at frame 5
    };
    // Only the second row leaves early: Android, with the key neither taken nor blocked. Blocked
    // input does not count as a back key that nobody wanted.
    const Case cases[] = {{"android", true, false, 20},
                          {"android", false, false, 5},
                          {"android", false, true, 20},
                          {"ios", false, false, 20},
                          {"linux", false, false, 20}};
    // A copy of the text, since the loop overwrites the profile.
    const std::string before = device().platform();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + (c.taken ? " taken" : "") + (c.blocked ? " blocked" : ""));
        // Resets just the app and the clock, not all services, because the key listener registered
        // above must last through every case.
        app().reset();
        platform::clock().reset();
        device().profile().platform = c.platform;
        take = c.taken;
        input().setBlocked(c.blocked);
        app().setFrameLimit(20);
        app().setInputScript(parseInputScript("5 key back\n"));
        app().run();
        EXPECT_EQ(platform::clock().frame(), c.lastFrame);
    }
    // The profile and the block belong to the whole process, so they are put back for the tests
    // that follow.
    device().profile().platform = before;
    input().setBlocked(false);
}
