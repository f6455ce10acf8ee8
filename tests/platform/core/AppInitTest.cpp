/*
 * Drives the app through its outermost entry points, from command line arguments to exit code and
 * status line. The first test goes through parsing, init and run one by one, so it can look at the
 * services in between; the second calls runMain and judges it by its exit code and captured
 * output. Both work on process-wide services, so they reset them at the start and clear up at the
 * end.
 */
#include "platform/anim/Timer.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Device.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include "platform/core/Reset.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace platform;

TEST(AppInit, AHeadlessRunFromTheCommandLineDrawsItsLastFrameAndPlaysItsScript) {
    resetServices(); // a fresh process: the clock at frame 0, where the script's frames count from
    auto dir = std::filesystem::temp_directory_path() / ("brummo-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto shot = dir / "last.png", script = dir / "run.txt";
    // The touch goes down at frame 1 and up at frame 2, on the box placed at 100,100 below, well
    // inside the five frames of the run.
    std::ofstream(script) << "1 down 100 100\n2 up 100 100\n";
    const char* argv[] = {"brummo", "--headless",   "--frames",   "5",       "--device",
                          "linux",  "--screenshot", shot.c_str(), "--input", script.c_str()};
    // The 10 counts the program name too. The arguments point into shot and script, which must
    // stay alive while they are parsed.
    auto parsed = parseOptions(10, argv);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    auto before = setAudio(nullptr); // as in a fresh process: no backend chosen yet
    ASSERT_TRUE(app().init(parsed.options));
    EXPECT_NE(dynamic_cast<RecordingAudio*>(&audio()), nullptr)
        << "a headless run is silent without an audio device or its thread";
    // The backend that init chose has been checked, so the earlier one goes back before the run.
    setAudio(std::move(before));
    EXPECT_NE(findInputVerb("alert"), nullptr) << "scripts can answer alerts before the first one is shown";
    EXPECT_EQ(device().platform(), "linux");
    EXPECT_DOUBLE_EQ(display().contentHeight(), 320);

    int taps = 0;
    auto box = std::make_shared<DisplayObject>();
    box->setWidth(50);
    box->setHeight(50);
    box->x = 100;
    box->y = 100;
    box->onTap = [&](const TouchEvent&) { return ++taps, true; };
    display().stage().insert(box);

    EXPECT_FALSE(display().screenAllocated()) << "nothing drawn before the screenshot";
    EXPECT_EQ(app().run(), 0);
    EXPECT_EQ(taps, 1);
    // The 5 comes from the --frames option, and "none" is there because no scene was entered.
    EXPECT_EQ(app().statusLine(), "frame 5 scene none");
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_TRUE(display().screenAllocated());

    // The tap handler refers to a local counter, so the box leaves the stage before the test
    // returns.
    box->removeSelf();
    app().reset();
    sceneManager().reset();
    input().reset();
    timers().clear();
    transitions().clear();
    platform::clock().reset();
    display().shutdown();
    std::filesystem::remove_all(dir);
}

TEST(AppInit, TheSimulatorMainAnswersHelpAndBadOptionsAndEndsAHeadlessRunWithTheStatusLine) {
    resetServices(); // a fresh process: the status line counts frames from 0
    const char* help[] = {"brummo", "--help"};
    testing::internal::CaptureStdout();
    // Help and option errors are answered before any start function is needed, so null will do.
    // The exit code is 0 for help and 2 for a bad option.
    EXPECT_EQ(runMain(2, help, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--screenshot-at"), std::string::npos);

    const char* bad[] = {"brummo", "--frames", "many"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(runMain(3, bad, nullptr), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--frames"), std::string::npos);

    struct Start : Scene {};
    const char* run[] = {"brummo", "--headless", "--frames", "4"};
    testing::internal::CaptureStdout();
    // The start function receives the parsed options and returns whether the first scene could be
    // entered.
    int code = runMain(4, run, [](const Options& o) {
        EXPECT_EQ(o.frames, 4u);
        sceneManager().registerScene<Start>("Scenes.Start");
        return sceneManager().gotoScene("Scenes.Start");
    });
    EXPECT_EQ(code, 0);
    // Compared as a whole: a headless run prints the status line and nothing else to standard
    // output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "frame 4 scene Scenes.Start\n");

    const char* failing[] = {"brummo", "--headless", "--frames", "4"};
    app().reset();
    // An exception from the start function does not leave runMain; it becomes exit code 1.
    EXPECT_EQ(runMain(4, failing, [](const Options&) -> bool { throw std::runtime_error("no config"); }), 1);

    app().reset();
    sceneManager().reset();
    input().reset();
    platform::clock().reset();
}
