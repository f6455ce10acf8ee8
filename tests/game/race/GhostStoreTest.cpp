/*
 * Runs loadGhost on real files in a temporary data folder and checks which candidate wins. The
 * steps build on each other: an empty folder, a plain file beside a broken user file, a good user
 * file, and at last a folder in the user file's place. Each call has to see the files as they are
 * at that moment.
 */
#include "Classes/Race/GhostStore.hpp"
#include "platform/fs/Files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace game::race;
namespace fs = platform::fs;

TEST(GhostStore, UserFileFirstThenPlainFileBrokenOnesSkipped) {
    auto dir = std::filesystem::temp_directory_path() / ("brummo_ghoststore_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    fs::setDataDir(dir);
    ASSERT_TRUE(ensureGhostFolder());
    const auto docs = fs::baseDir(fs::BaseDir::Documents);
    EXPECT_FALSE(loadGhost("pack", 2, "ufo", 6).file) << "no file: no ghost";

    ASSERT_TRUE(fs::writeFileAtomic(docs / "ghostData/pack_lvl2_ufo.json",
                                    R"({"data":{"map":2,"car":5,"time":900},"xy":[[1,2,3]]})"));
    // Car 77 is above the limit of 6 passed to loadGhost, so this file is valid JSON and still
    // refused.
    ASSERT_TRUE(fs::writeFileAtomic(docs / "ghostData/pack_lvl2_ufo_user.json",
                                    R"({"data":{"map":2,"car":77},"xy":[]})"));
    GhostLookup g = loadGhost("pack", 2, "ufo", 6);
    ASSERT_TRUE(g.file);
    EXPECT_EQ(g.path, "ghostData/pack_lvl2_ufo.json") << "a ghost of a car that does not exist is skipped";
    EXPECT_EQ(g.file->car, 5);

    ASSERT_TRUE(fs::writeFileAtomic(docs / "ghostData/pack_lvl2_ufo_user.json",
                                    R"({"data":{"map":2,"car":5,"time":800},"xy":[[4,5,6]]})"));
    // The times tell the files apart: 800 comes from the user file, 900 from the plain one.
    EXPECT_EQ(loadGhost("pack", 2, "ufo", 6).file->time, 800);
    EXPECT_FALSE(loadGhost("../../etc", 2, "ufo", 6).file) << "a hostile pack id reads nothing";
    // Unreadable (a folder where the file should be): skipped, the next candidate wins.
    std::filesystem::remove(docs / "ghostData/pack_lvl2_ufo_user.json");
    // The file is removed first because a directory cannot be created under a name that a file
    // holds.
    std::filesystem::create_directories(docs / "ghostData/pack_lvl2_ufo_user.json");
    EXPECT_EQ(loadGhost("pack", 2, "ufo", 6).file->time, 900);
    std::filesystem::remove_all(dir);
}
