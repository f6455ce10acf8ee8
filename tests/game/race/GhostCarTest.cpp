/*
 * Checks that a ghost car shows up only when a recorded run can be loaded, and that it then moves
 * on by one sample per update. The fixture gives each test an empty data folder and a map with two
 * layers, and make() builds a ghost from fixed start values. A run file must be written before
 * make(), as the ghost is expected to be shown as soon as it exists; start() must come before
 * update() for the car to move.
 */
#include "Classes/ghostCar.hpp"
#include "Classes/Globals.hpp"
#include "platform/display/Filters.hpp"
#include "platform/display/Snapshot.hpp"
#include "platform/fs/Files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace game;
namespace fs = platform::fs;

namespace {
struct GhostCarScene : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brummo_ghostcar_" + std::to_string(::getpid()));
    std::shared_ptr<platform::Group> map = platform::newGroup();
    void SetUp() override {
        resetGlobals();
        std::filesystem::remove_all(dir);
        fs::setDataDir(dir);
        fs::makeDirectories(fs::baseDir(fs::BaseDir::Documents) / "ghostData");
        // The order of these two layers matters: Player sits at index 1 until a ghost is inserted
        // there and pushes it up.
        platform::newGroup(map.get())->name = "AI";
        platform::newGroup(map.get())->name = "Player";
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up cannot break the
        // test run.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::unique_ptr<ghostCar> make() {
        GhostParams p;
        p.x = 300;
        p.y = 400;
        p.levelId = 3;
        p.group = map.get();
        p.groupIndex = 1;
        p.appId = "pack";
        return ghostCar::create(p);
    }
};
} // namespace

TEST_F(GhostCarScene, NoFileNoGhost) {
    auto g = make();
    EXPECT_FALSE(g->shown());
    g->start();
    g->update();
    EXPECT_EQ(map->numChildren(), 2u);
}

TEST_F(GhostCarScene, AGreyTranslucentCarReplaysTheRunAndStaysAtItsLastPose) {
    // The file is named after the current car (1, "icecream") and holds a run of car 3.
    ASSERT_TRUE(fs::writeFileAtomic(
        fs::baseDir(fs::BaseDir::Documents) / "ghostData/pack_lvl3_icecream_user.json",
        R"({"data":{"map":3,"car":3,"time":50,"rStart":5},"xy":[[310,400,5],[320,401,6]]})"));
    auto g = make();
    ASSERT_TRUE(g->shown());
    auto snap = g->snapshot();
    EXPECT_EQ(map->child(1), snap.get()) << "below the Player layer";
    EXPECT_DOUBLE_EQ(snap->alpha, 0.6);
    EXPECT_EQ(snap->filter(), platform::Filter::greyscale());
    EXPECT_DOUBLE_EQ(snap->x, 300) << "no xStart in the file: the start point";
    EXPECT_DOUBLE_EQ(snap->rotation, 5);
    // (60 + 30) * 2 is 180, which is more than the minimum of 173.
    EXPECT_DOUBLE_EQ(snap->width(), std::max(173.0, (60 + 30) * 2.0)) << "sized for the firetruck";
    g->update();
    EXPECT_DOUBLE_EQ(snap->x, 300) << "not started";
    g->start();
    // The file holds two samples, so the last three of the five updates must leave the car where
    // it is.
    for (int i = 0; i < 5; ++i)
        g->update();
    EXPECT_DOUBLE_EQ(snap->x, 320);
    EXPECT_DOUBLE_EQ(snap->y, 401);
    EXPECT_TRUE(g->replay().done());
}
