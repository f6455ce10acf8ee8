/*
 * Exercises buttons, scroll views, text fields, alerts and system services through process-wide
 * objects such as input() and alerts(). That state outlives a test, so the UiTest fixture clears
 * input and transitions around each of its tests, and the alert and service tests reset their own
 * object. Touches are injected by hand; timed effects need frames() to run, and a responder's
 * alert answer needs the event queue drained, before results can be checked. One service test
 * starts a real child process and therefore waits on real time.
 */
#include "FrameSteps.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Options.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/input/Input.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/System.hpp"
#include "platform/ui/TextField.hpp"

#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using Phase = TouchEvent::Phase;

namespace {
struct UiTest : ::testing::Test {
    std::shared_ptr<Group> root = std::make_shared<Group>();
    void SetUp() override {
        input().reset();
        input().setRoot(root.get());
        transitions().clear();
    }
    // Input was given a raw pointer to root, so it is reset while the fixture still holds the
    // group.
    void TearDown() override {
        input().reset();
        transitions().clear();
    }
    void frames(int n) { ::frames::run(n); }
};

// Both counters are captured by reference and must outlive the button. It is centred on 100, 100
// and so covers 80..120 by 90..110; the size is given outright and does not depend on the picture.
std::shared_ptr<PushButton> button(Group* parent, int& releases, int& presses) {
    PushButton::Options o;
    o.parent = parent;
    o.x = 100;
    o.y = 100;
    o.width = 40;
    o.height = 20;
    o.defaultFile = "missing-in-tests.png";
    o.onRelease = [&](PushButton&) { ++releases; };
    o.onPress = [&](PushButton&) { ++presses; };
    return newButton(o);
}
} // namespace

TEST_F(UiTest, ButtonReleasesOnlyInsideAndNotWhenCancelledOrDisabled) {
    int releases = 0, presses = 0;
    auto b = button(root.get(), releases, presses);
    input().touch(Phase::Began, 100, 100);
    EXPECT_TRUE(b->pressed());
    input().touch(Phase::Moved, 300, 300); // the focus holds the touch even off the button
    EXPECT_FALSE(b->pressed());
    input().touch(Phase::Ended, 300, 300);
    EXPECT_EQ(releases, 0);

    // A small move between press and lift does no harm, since both points lie within 80..120 by
    // 90..110.
    input().touch(Phase::Began, 95, 102);
    input().touch(Phase::Ended, 96, 101);
    EXPECT_EQ(releases, 1);

    input().touch(Phase::Began, 100, 100);
    // A cancelled touch ends the press without counting as a release, even though the finger was
    // on the button.
    input().cancelAllTouches();
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(b->pressed());

    b->setEnabled(false);
    input().touch(Phase::Began, 100, 100);
    input().touch(Phase::Ended, 100, 100);
    EXPECT_EQ(releases, 1);
    // Three touches began while the button was enabled; the fourth, on the disabled button, adds
    // neither a press nor a release.
    EXPECT_EQ(presses, 3);
}

TEST_F(UiTest, ScrollViewTakesOverATouchBegunOnAChild) {
    ScrollView::Options o;
    o.parent = root.get();
    o.width = 480;
    o.height = 320;
    o.verticalScrollDisabled = true;
    o.rightPadding = 100;
    auto sv = newScrollView(o);
    // A row of tiles far wider than the view; each tile hands a horizontal drag to the view.
    int tileReleases = 0;
    for (int i = 0; i < 10; ++i) {
        // Centres lie 120 apart from 60 on, so the first tile starts at 10 and the last ends at 60
        // + 1080 + 50 = 1190. The right padding of 100 makes the scroll width 1290.
        auto tile = newRect(nullptr, 60 + i * 120, 160, 100, 100);
        // The view holds the tile and the tile holds this listener, so a shared pointer here would
        // close a cycle and keep the view alive.
        std::weak_ptr<ScrollView> weak = sv;
        tile->onTouch = [&, weak](const TouchEvent& e) {
            if (e.phase == Phase::Began) {
                // With the focus set, the tile keeps getting the touch until it hands it to the
                // view.
                input().setFocus(e.target, e.id);
            } else if (e.phase == Phase::Moved && std::abs(e.x - e.xStart) > 5) {
                // Once the view has taken the focus the tile no longer sees Ended, so a drag does
                // not count as a tile release.
                if (auto v = weak.lock()) v->takeFocus(e);
            } else if (e.phase == Phase::Ended) {
                ++tileReleases;
                input().setFocus(nullptr, e.id);
            }
            return true;
        };
        sv->add(tile);
    }
    EXPECT_DOUBLE_EQ(sv->scrollWidth(), 10 + 9 * 120 + 100 + 100);

    input().touch(Phase::Began, 300, 160);
    input().touch(Phase::Moved, 290, 160); // hand-over here
    input().touch(Phase::Moved, 200, 160);
    input().touch(Phase::Ended, 200, 160);
    EXPECT_EQ(tileReleases, 0);
    // Scrolling counts from the hand-over at 290, not from the start at 300: 200 - 290 = -90.
    EXPECT_DOUBLE_EQ(sv->contentX(), -90);

    // A drag far past the end stops at the content's extent plus the padding.
    input().touch(Phase::Began, 470, 20);
    // At y 20 the touch is above the tiles, which start at 160 - 50 = 110, so the view gets it
    // directly. The lowest position is 480 - 1290 = -810.
    input().touch(Phase::Moved, -5000, 20);
    EXPECT_DOUBLE_EQ(sv->contentX(), 480 - sv->scrollWidth());
    input().touch(Phase::Ended, -5000, 20);

    // A quick drag that then holds still before lifting stays where the finger left it.
    sv->scrollToPosition(0, 0);
    input().touch(Phase::Began, 300, 20);
    input().touch(Phase::Moved, 250, 20);
    // A frame between the two moves lets time pass, so the drag has a speed that could carry on
    // after the lift.
    frames(1);
    input().touch(Phase::Moved, 200, 20);
    // The still finger has to use up that speed. The frames after the lift would show any leftover
    // drift away from 200 - 300 = -100.
    frames(30);
    input().touch(Phase::Ended, 200, 20);
    frames(30);
    EXPECT_DOUBLE_EQ(sv->contentX(), -100);

    sv->scrollToPosition(-200, 0, 300);
    // The frames run here must cover the 300 ms of the animated scroll.
    frames(30);
    EXPECT_DOUBLE_EQ(sv->contentX(), -200);
    // A position set by the caller holds exactly, even past the content's reach; a drag brings it back.
    sv->scrollToPosition(20 - 1150, 0);
    EXPECT_DOUBLE_EQ(sv->contentX(), -1130);
    input().touch(Phase::Began, 300, 20);
    input().touch(Phase::Moved, 330, 20);
    // The drag would lead to -1130 + 30 = -1100, which is still past the end, so the content snaps
    // to the limit of -810.
    EXPECT_DOUBLE_EQ(sv->contentX(), 480 - sv->scrollWidth());
    frames(30);
    input().touch(Phase::Ended, 330, 20);
    sv->scrollToPosition(-200, 0);
    // The lock stops dragging only; the position set just before it stays as it was.
    sv->setHorizontalLocked(true);
    input().touch(Phase::Began, 300, 20);
    input().touch(Phase::Moved, 100, 20);
    input().touch(Phase::Ended, 100, 20);
    EXPECT_DOUBLE_EQ(sv->contentX(), -200);
}

TEST_F(UiTest, AlertsAreAnsweredByAResponderTheScriptOrCancelled) {
    alerts().reset();
    std::vector<int> answers;
    // Answers count buttons from 1, so 2 picks "Yes". An empty optional leaves the alert open for
    // someone else to answer.
    alerts().setResponder([](const AlertInfo& a) -> std::optional<int> {
        if (a.title == "Download") return 2;
        if (a.title == "Other") return 3; // no such button: the alert waits for a real answer
        return std::nullopt;
    });
    alerts().show({"Download", "Get the pack?", {"No", "Yes"}}, [&](int i) { answers.push_back(i); });
    EXPECT_TRUE(answers.empty()); // never inside show
    // The responder's answer waits in the event queue, so the callback runs here and not while
    // show() is still on the stack.
    eventQueue().drain();
    EXPECT_EQ(answers, std::vector<int>{2});

    alerts().show({"Other", "?", {"OK"}}, [&](int i) { answers.push_back(i); });
    eventQueue().drain();
    EXPECT_EQ(alerts().open().size(), 1u);
    auto script = parseInputScript("3 alert 1\n4 alert 9\n");
    ASSERT_EQ(script.commands.size(), 2u);
    ASSERT_NE(findInputVerb("alert"), nullptr);
    // The script verb answers the open alert directly, with no drain needed before answers is
    // checked.
    EXPECT_TRUE((*findInputVerb("alert"))(script.commands[0]));
    EXPECT_FALSE((*findInputVerb("alert"))(script.commands[1])); // nothing open any more
    EXPECT_EQ(answers, (std::vector<int>{2, 1}));

    auto h = alerts().show({"Third", "?", {"A", "B"}}, [&](int i) { answers.push_back(i); });
    EXPECT_TRUE(h);
    // Cancelling calls back at once with 0, which cannot be mistaken for a button, and empties the
    // handle.
    alerts().cancel(h);
    EXPECT_FALSE(h);
    EXPECT_EQ(answers.back(), 0);
    // The history counts alerts however they ended: one by the responder, one by the script and
    // one cancelled.
    EXPECT_EQ(alerts().history().size(), 3u);

    // The screen's back key waits while an alert is open; the back key cancels the alert instead.
    int screenBacks = 0;
    input().addKeyListener([&](const KeyEvent& e) {
        // Only the Down phase is counted, so one press adds at most 1.
        screenBacks += e.phase == KeyEvent::Phase::Down && e.keyName == "back";
        return true;
    });
    alerts().show({"Leaderboards", "?", {"Yes", "No"}}, [&](int i) { answers.push_back(i); });
    // The alert takes the key before the screen's listener hears it, and pressKey still reports it
    // as handled.
    EXPECT_TRUE(input().pressKey("back"));
    EXPECT_EQ(answers.back(), 0);
    EXPECT_TRUE(alerts().open().empty());
    EXPECT_EQ(screenBacks, 0);
    input().pressKey("back");
    EXPECT_EQ(screenBacks, 1);
    // The callbacks hold references to the local answers, so the alerts are cleared before it goes
    // out of scope.
    alerts().reset();
}

TEST(SystemServices, OpensOnlyAddressesOfKnownFormsAndRecordsThem) {
    auto& s = systemServices();
    s.reset();
    s.setAllowExternalOpen(false);
    // The result tells whether the address was accepted; it is true here although external opening
    // is switched off.
    EXPECT_TRUE(s.openURL("https://example.org/page?a=1"));
    EXPECT_TRUE(s.openURL("market://details?id=se.quorvel.brummo"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://x\n--help", "; rm -rf /"})
        EXPECT_FALSE(s.openURL(bad)) << bad;
    // Refused addresses leave no record, so only the two accepted ones are counted.
    EXPECT_EQ(s.openedURLs().size(), 2u);
    s.requestReview();
    s.showAppPage("google", "se.quorvel.other");
    EXPECT_EQ(s.reviewRequests(), 1);
    EXPECT_EQ(s.appPages().at(0).appId, "se.quorvel.other");
    s.reset();
}

namespace {
// Children of this process that have ended and were never reaped.
int zombieChildren() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        // Entries of /proc that are not processes have no stat line, and a process may end during
        // the walk; both are skipped.
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself contain spaces or a ")", so
        // parsing starts after the last one. From "42 (a) b) Z 7" this leaves " Z 7": state Z,
        // parent 7.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == ::getpid() &&
            state == 'Z')
            ++n;
    }
    return n;
}
} // namespace

TEST(SystemServices, AnAllowedAddressGoesToTheDesktopOpenerWhichIsReaped) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path bin = fs::temp_directory_path() / ("brummo_opener_" + std::to_string(::getpid()));
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    auto& s = systemServices();
    s.reset();
    s.setAllowExternalOpen(true);
    EXPECT_TRUE(s.openURL("https://example.org/a?b=1;c"));
    // Switched off again right away so that no later call in this process starts a program.
    s.setAllowExternalOpen(false);
    ::setenv("PATH", oldPath.c_str(), 1);

    // Wait (bounded) for the opener to run and end.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string opened;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(bin / "opened");
        // The file can exist before its line is written, so a failed read means another round. If
        // five seconds pass, the loop just ends and the checks below report what is missing.
        if (std::getline(in, opened) && zombieChildren() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(opened, "https://example.org/a?b=1;c"); // one argument, untouched by any shell
    EXPECT_EQ(zombieChildren(), 0);
    s.reset();
    fs::remove_all(bin);
}

TEST_F(UiTest, TextFieldEditsItsTextAndReportsPhases) {
    std::vector<TextField::Phase> phases;
    TextField::Options o;
    o.parent = root.get();
    o.x = 100;
    o.y = 100;
    o.maxLength = 6;
    o.onEvent = [&](TextField&, const TextField::Event& e) { phases.push_back(e.phase); };
    auto f = newTextField(o);
    // Without focus the typed text is dropped, and no phase is reported for it.
    TextField::feedText("ignored");
    EXPECT_EQ(f->text(), "");
    input().touch(Phase::Began, 100, 100);
    input().touch(Phase::Ended, 100, 100);
    ASSERT_TRUE(f->focused());
    // The control character is filtered out while the letters beside it are kept.
    TextField::feedText("ab\x01");
    TextField::feedText("\xC3\xA9"); // é counts as one character
    // Removes both bytes of the é in one step, so the text never ends in half a character.
    TextField::feedKey("backspace");
    EXPECT_EQ(f->text(), "ab");
    // 2 + 6 = 8 characters would exceed the limit of 6, and nothing is cut to fit.
    TextField::feedText("cdefgh"); // would pass the limit: refused whole
    EXPECT_EQ(f->text(), "ab");
    TextField::feedKey("enter");
    f->blur();
    using P = TextField::Phase;
    // The three Editing phases come from "ab", é and the backspace; the refused text adds none.
    // Enter submits without ending the edit, so Ended comes from blur().
    EXPECT_EQ(phases, (std::vector<P>{P::Began, P::Editing, P::Editing, P::Editing, P::Submitted, P::Ended}));
}

TEST_F(UiTest, TextFieldHearsTheWindowsTypedText) {
    TextField::Options o;
    o.parent = root.get();
    auto f = newTextField(o);
    f->focus();
    SDL_Event e{};
    // SDL delivers typed characters as text events, but backspace only as a key event, so the
    // field depends on the app passing on both kinds.
    e.type = SDL_TEXTINPUT;
    // The event holds a fixed-size array, so the copy is bounded by its size and always
    // terminated.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "Zo");
    app().handleSdlEvent(e);
    SDL_Event back{};
    back.type = SDL_KEYDOWN;
    back.key.keysym.sym = SDLK_BACKSPACE;
    app().handleSdlEvent(back);
    EXPECT_EQ(f->text(), "Z");
    f->blur();
    app().handleSdlEvent(e); // nobody has the keyboard: nothing changes
    EXPECT_EQ(f->text(), "Z");
}
