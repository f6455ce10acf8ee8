/*
 * Follows a recorded run from sampling through its JSON text and the search for a file to the
 * replay. GhostRecorder collects samples floored to tenths, encodeGhost turns them into text, and
 * decodeGhost gives back either a file or an error. findGhost gets its reader as a function, so a
 * map in memory can take the place of the disk. GhostReplay hands out one sample per step while it
 * is running.
 */
#include "Classes/Race/GhostFile.hpp"
#include "Classes/Race/RaceNumbers.hpp"

#include <gtest/gtest.h>
#include <map>

using namespace game::race;

// Flooring differs from cutting digits off for negative values: -3.27 gives -3.3, where cutting
// would give -3.2. The comparisons are exact, so the result must be the same double as the written
// literal.
TEST(GhostFile, FloorsSamplesTowardMinusInfinity) {
    EXPECT_EQ(floorTenth(-0.05), -0.1);
    EXPECT_EQ(floorTenth(-3.27), -3.3);
    EXPECT_EQ(floorTenth(3.27), 3.2);
    EXPECT_EQ(formatNumber(floorTenth(0.39)), "0.3");
    EXPECT_EQ(formatNumber(floorTenth(-0.01)), "-0.1");
    EXPECT_EQ(formatNumber(floorTenth(0.04)), "0");
}

TEST(GhostFile, RecordsAndEncodesTheExactFormat) {
    GhostRecorder rec;
    // The landing supplies the start pose and is the first sample too: 120.3, 300.9, -0.1 appears
    // in xStart, yStart and rStart and again at the head of xy.
    rec.land(120.37, 300.99, -0.05);
    rec.sample(121.04, 301.5, 0);
    rec.sample(123.456, 302, 2.25);
    std::string text = encodeGhost(rec.file(3, 2, 16666.666666666668));
    // Comparing the whole text fixes the order of the keys, the absence of spaces and the number
    // format. Positions are floored, so 121.04 becomes 121 without a decimal, while the time keeps
    // all its digits.
    EXPECT_EQ(
        text,
        R"({"data":{"car":2,"map":3,"rStart":-0.1,"time":16666.666666666668,"xStart":120.3,"yStart":300.9},)"
        R"("xy":[[120.3,300.9,-0.1],[121,301.5,0],[123.4,302,2.2]]})");

    GhostDecode back = decodeGhost(text, 6);
    ASSERT_TRUE(back.file) << back.error;
    EXPECT_EQ(back.file->map, 3);
    EXPECT_EQ(back.file->car, 2);
    EXPECT_EQ(back.file->time, 16666.666666666668);
    EXPECT_EQ(back.file->xStart, 120.3);
    EXPECT_EQ(back.file->rStart, -0.1);
    EXPECT_EQ(back.file->xy, rec.samples());
    EXPECT_EQ(encodeGhost(*back.file), text) << "a stored run reads back unchanged";
}

// A missing car falls back to 1, a missing xStart stays unset so that the caller can choose the
// start, and an empty sample list is still a valid file.
TEST(GhostFile, OptionalStartAndCarFallBack) {
    GhostDecode d = decodeGhost(R"({"data":{"map":1,"time":5},"xy":[]})", 6);
    ASSERT_TRUE(d.file) << d.error;
    EXPECT_EQ(d.file->car, 1);
    EXPECT_FALSE(d.file->xStart);
    EXPECT_TRUE(d.file->xy.empty());
}

TEST(GhostFile, BrokenFilesAreRefused) {
    const char* broken[] = {
        "",                                                    // empty
        R"({"data":{"map":1,"car":1,"time":5},"xy":[[1,2,3])", // truncated
        R"([1,2,3])",                                          // not an object
        R"({"xy":[]})",                                        // no data
        R"({"data":{"map":1}})",                               // no samples
        R"({"data":"x","xy":[]})",                             // data of the wrong type
        R"({"data":{"map":1,"car":"2"},"xy":[]})",             // car as text
        R"({"data":{"map":1,"car":1.5},"xy":[]})",             // car not whole
        R"({"data":{"map":1,"car":9},"xy":[]})",               // no such car
        R"({"data":{"map":1,"car":0},"xy":[]})",               // no such car
        R"({"data":{"map":1,"car":1,"xStart":"a"},"xy":[]})",  // start of the wrong type
        R"({"data":{"map":1,"car":1},"xy":[[1,2]]})",          // short sample
        R"({"data":{"map":1,"car":1},"xy":[[1,2,"3"]]})",      // sample of the wrong type
        R"({"data":{"map":1,"car":1},"xy":[1,2,3]})",          // flat samples
        R"({"data":{"map":1,"car":1e300},"xy":[]})",           // out of range
    };
    for (const char* text : broken) {
        // The second argument limits the car index: with 6, car 9 is refused. Bad input has to
        // come back as a result with a reason, since an exception would end the test here.
        GhostDecode d = decodeGhost(text, 6);
        EXPECT_FALSE(d.file) << text;
        EXPECT_FALSE(d.error.empty()) << text;
    }
}

// The order of the candidates sets their priority: the player's own run, then the plain file
// beside it, then the one packaged with the levels.
TEST(GhostFile, LookupSkipsMissingAndBrokenCandidates) {
    auto cands = ghostCandidates("se.quorvel.trundlewop", 1, "icecream");
    ASSERT_EQ(cands.size(), 3u);
    EXPECT_EQ(cands[0].path, "ghostData/se.quorvel.trundlewop_lvl1_icecream_user.json");
    EXPECT_EQ(cands[0].path, ghostFilePath("se.quorvel.trundlewop", 1, "icecream"));
    EXPECT_EQ(cands[1].path, "ghostData/se.quorvel.trundlewop_lvl1_icecream.json");
    EXPECT_EQ(cands[2].path, "Resource/Levels/ghostData/se.quorvel.trundlewop_lvl1_icecream.json");
    EXPECT_TRUE(cands[2].inResources);

    // The first candidate exists but cannot be decoded and the second is absent, so both reasons
    // for moving on occur before the third one is loaded.
    std::map<std::string, std::string> files = {
        {cands[0].path, "{broken"},
        {cands[2].path, R"({"data":{"map":1,"car":1,"time":5},"xy":[[1,2,3]]})"},
    };
    auto read = [&](const GhostCandidate& c) -> std::optional<std::string> {
        auto it = files.find(c.path);
        // An empty optional means that there is no such file; a broken file still returns its text
        // and fails later, in decoding.
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    GhostLookup found = findGhost(cands, 6, read);
    ASSERT_TRUE(found.file);
    EXPECT_EQ(found.path, cands[2].path);
    ASSERT_EQ(found.lines.size(), 3u);
    EXPECT_TRUE(found.lines[1].warning);
    EXPECT_EQ(found.lines[2].text, "Loaded ghost " + cands[2].path);

    files.clear();
    GhostLookup none = findGhost(cands, 6, read);
    EXPECT_FALSE(none.file);
    // Three absent files give a single line, which names the last path tried.
    ASSERT_EQ(none.lines.size(), 1u);
    EXPECT_EQ(none.lines[0].text, "Did not find ghost " + cands[2].path);
}

TEST(GhostReplay, OneSamplePerFrameThenHoldsTheLastPose) {
    GhostReplay g({{10, 0, 0}, {12.5, 0, 1}, {15, 1, 2}});
    EXPECT_FALSE(g.step()) << "nothing before start";
    g.start();
    auto p1 = g.step();
    ASSERT_TRUE(p1);
    // The first sample has no earlier one to measure a move from, so the wheels do not turn. From
    // the first to the second, x grows by 2.5 and the expected turn is 5.
    EXPECT_EQ(p1->wheelTurn, 0);
    g.stop();
    EXPECT_FALSE(g.step());
    g.start(); // continues from the same sample
    auto p2 = g.step();
    ASSERT_TRUE(p2);
    EXPECT_EQ(p2->at, (GhostSample{12.5, 0, 1}));
    EXPECT_EQ(p2->wheelTurn, 5);
    ASSERT_TRUE(g.step());
    // The three samples are used up, so this step yields nothing and marks the replay as done.
    EXPECT_FALSE(g.step());
    EXPECT_TRUE(g.done());
    g.start();
    EXPECT_FALSE(g.running()) << "a finished replay stays put";
}
