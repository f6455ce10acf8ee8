#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Device.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace platform;

TEST(AppInit, AHeadlessRunFromTheCommandLineDrawsItsLastFrameAndPlaysItsScript) {
    auto dir = std::filesystem::temp_directory_path() / ("brummo-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto shot = dir / "last.png", script = dir / "run.txt";
    std::ofstream(script) << "1 down 100 100\n2 up 100 100\n";
    const char* argv[] = {"brummo", "--headless",   "--frames",   "5",       "--device",
                          "linux",  "--screenshot", shot.c_str(), "--input", script.c_str()};
    auto parsed = parseOptions(10, argv);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_TRUE(app().init(parsed.options));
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

    EXPECT_EQ(app().run(), 0);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(app().statusLine(), "frame 5 scene none");
    EXPECT_TRUE(std::filesystem::exists(shot));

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
