// Damaged outside input for the platform's readers: XML documents, zip archives, the command line and
// input scripts. Each must give a value or an error, never a crash, a hang or a file outside its folder.
#include "platform/Fuzz/Mutator.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Options.hpp"
#include "platform/fs/Xml.hpp"
#include "platform/fs/Zip.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Rounds for each loop over damaged input. The round number goes into the failure messages, and
// the random seeds are fixed, so a failing round comes back with the same input on the next run.
constexpr int kRounds = 2500;

// Walks a parsed document the way readers do, touching every attribute as text and number.
std::size_t visit(const XmlNode& n, int depth = 0) {
    // Starting at 1 for the node itself means a document with no attributes and no children still
    // counts as 1, which the caller's check for at least 1 relies on.
    std::size_t count = 1;
    for (const auto& [k, v] : n.attributes)
        count += static_cast<std::size_t>(n.attrInt(k, 0) != 0) + v.size() % 2;
    (void)n.child("image");
    (void)n.firstChild();
    // Stops the recursion, not the check: the root has depth 0, so nodes down to depth 200 are
    // read but the children of those at 200 are not. A deeply nested document therefore cannot
    // exhaust the stack here.
    if (depth < 200)
        for (const auto& c : n.children)
            count += visit(c, depth + 1);
    return count;
}

// The two seeds have different shapes: one image for the whole set, cut into 3 columns and 2 rows
// of 32 x 16 tiles, and one image per tile with a gap between the ids 0 and 5.
const std::vector<std::string> kXmlSeeds = {
    R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.2" name="set" tilewidth="32" tileheight="16" tilecount="6" columns="3" margin="0" spacing="0">
 <image source="Images/Tiles/set.png" width="96" height="32"/>
</tileset>)",
    R"(<?xml version="1.0"?>
<tileset name="things" tilewidth="256" tileheight="320" tilecount="2" columns="0">
 <grid orientation="orthogonal" width="1" height="1"/>
 <tile id="0"><image width="256" height="128" source="../../Images/Tiles/groundTop.png"/></tile>
 <tile id="5"><properties><property name="kind" value="ramp"/></properties>
  <image width="256" height="256" source="../../Images/Tiles/ramp.png"/></tile>
</tileset>)"};

TEST(PlatformInputFuzz, XmlParserGivesADocumentOrAnError) {
    for (int round = 0; round < kRounds; ++round) {
        auto text = fuzz::mutateText(kXmlSeeds, 11, round);
        XmlResult r;
        // The result is declared outside the macro and assigned inside it, because the macro wraps
        // its statement in a block of its own. A throw ends the test here, since r would hold no
        // parse result to look at.
        ASSERT_NO_THROW(r = parseXml(text)) << "round " << round;
        if (r.ok) {
            EXPECT_GE(visit(r.root), 1u) << "round " << round;
        } else {
            EXPECT_FALSE(r.error.empty()) << "round " << round;
        }
    }
    // Billion laughs and external entities must not expand.
    auto bomb = parseXml(R"(<?xml version="1.0"?><!DOCTYPE t [<!ENTITY a "aaaaaaaaaa">
        <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
        <!ENTITY x SYSTEM "file:///etc/passwd">]><t v="&c;">&x;</t>)");
    // Refusing the document is as good as reading it without expansion. The limit follows from the
    // nesting: a is 10 characters, b is 10 times that, c is 10 times b, so a full expansion of v
    // would be exactly 1000 and fail.
    if (bomb.ok) {
        EXPECT_LT(bomb.root.attr("v").size(), 1000u);
        // Lines of the system's account file normally include one that starts with this text, so
        // finding it would mean that the external entity had been read from disk.
        EXPECT_EQ(bomb.root.text.find("root:"), std::string::npos);
    }
}

// strtol clamps instead of failing: an out-of-range number read as LONG_MAX and reached tile sizes.
TEST(PlatformInputFuzz, XmlNumbersOutOfRangeFallBack) {
    auto r =
        parseXml(R"(<t a="99999999999999999999999" b="-99999999999999999999999" c="1e9" d=" 12" e="0x10"/>)");
    ASSERT_TRUE(r.ok);
    // The fallback 7 differs from what a clamped or partly read number would give, so getting 7
    // shows that the value was rejected. Both a and b have more than 20 digits, while a 64-bit
    // integer has at most 19.
    EXPECT_EQ(r.root.attrInt("a", 7), 7);
    EXPECT_EQ(r.root.attrInt("b", 7), 7);
    EXPECT_EQ(r.root.attrInt("missing", 7), 7);
    // The whole text has to be a decimal integer. Reading only the leading digits would give 1 for
    // "1e9" and 0 for "0x10". Leading blanks are allowed, so " 12" is 12.
    EXPECT_EQ(r.root.attrInt("c", 7), 7);
    EXPECT_EQ(r.root.attrInt("d", 7), 12);
    EXPECT_EQ(r.root.attrInt("e", 7), 7);
}

// Gives each test a scratch folder in which archives lie at the top and extraction goes below box.
// Whatever else turns up at the top has escaped. The process id in the folder name keeps test
// programs running side by side apart.
class ZipFuzz : public ::testing::Test {
  protected:
    void SetUp() override {
        // Swallows log messages during the test. The sink is set for the whole process, so
        // TearDown has to take it out again.
        platform::setLogSink([](LogLevel, std::string_view, std::string_view) {});
        base = fs::temp_directory_path() / ("brummo_zipfuzz_" + std::to_string(::getpid()));
        // Files left by an earlier run with the same process id would otherwise be reported as
        // stray. Removing a folder that does not exist is no error.
        fs::remove_all(base);
        fs::create_directories(base / "box");
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        fs::remove_all(base);
    }

    // Builds an archive in memory-order with libzip; names are taken as given.
    std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool store) {
        const auto path = base / "seed.zip";
        int err = 0;
        // Each call reuses the same path, so the old archive has to be truncated; otherwise its
        // entries would stay in the new one.
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        // A failed EXPECT does not leave the function, and ASSERT cannot be used in one that
        // returns a value, so the null handle needs its own way out.
        if (!z) return {};
        for (const auto& [name, content] : entries) {
            // A name ending in a slash becomes a folder entry and its content is ignored. Names
            // must not be empty, because back() on an empty string is undefined.
            if (name.back() == '/') {
                zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            // With 0 as the last argument libzip neither copies nor frees the buffer, and it reads
            // it only in zip_close. The loop therefore takes entries by reference: a copy would be
            // gone by then.
            zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
            zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // Stored entries keep their bytes unpacked in the archive, so damage can hit file
            // content directly instead of a compressed stream.
            if (idx >= 0 && store) zip_set_file_compression(z, idx, ZIP_CM_STORE, 0);
        }
        // Closing is what writes the archive to disk, so the file can be read back only after
        // this.
        EXPECT_EQ(zip_close(z), 0);
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Everything below the base folder except the box the archive may fill.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> out;
        // Looks at the top level only, and a stray folder counts as much as a stray file. The
        // order of the listing is unspecified, which does not matter as callers compare with an
        // empty list.
        for (auto& e : fs::directory_iterator(base))
            if (e.path().filename() != "box" && e.path().filename() != "in.zip" &&
                e.path().filename() != "seed.zip")
                out.push_back(e.path().filename().string());
        return out;
    }
    fs::path base;
};

TEST_F(ZipFuzz, DamagedArchivesExtractWhollyOrLeaveNothing) {
    // A run of equal characters compresses to very little, so this entry's packed and unpacked
    // sizes lie far apart.
    const std::string level(3000, '{');
    std::vector<std::string> seeds = {
        makeZip({{"Levels/", ""}, {"Levels/world1.json", R"({"layers":[]})"}, {"Images/a.png", level}},
                false),
        makeZip({{"Cars/customShapes.json", "{}"}, {"readme.txt", "hello hello hello"}}, true)};
    for (int round = 0; round < kRounds; ++round) {
        // A new generator for each round lets one round be repeated without those before it: round
        // 5 is seeded with 31000093 + 5. It first picks the archive and then drives the damage, so
        // the order of these draws matters.
        std::mt19937_64 rng(31 * 1000003u + static_cast<std::uint64_t>(round));
        auto bytes = fuzz::mutateBytes(seeds[rng() % seeds.size()], rng);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before extractZip opens it.
        std::ofstream(base / "in.zip", std::ios::binary | std::ios::trunc) << bytes;
        const auto target = base / "box" / "out";
        ZipResult r;
        ASSERT_NO_THROW(r = extractZip(base / "in.zip", target)) << "round " << round;
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty()) << "round " << round;
            std::size_t left = 0;
            // The iterator throws on a missing folder, and a failed extraction may leave none.
            // Empty folders are tolerated; only other entries are counted.
            if (fs::exists(target))
                for (auto& e : fs::recursive_directory_iterator(target))
                    left += e.is_directory() ? 0 : 1;
            EXPECT_EQ(left, 0u) << "round " << round;
        }
        for (const auto& f : r.files)
            EXPECT_TRUE(isSafeZipEntryName(f)) << "round " << round << ": " << f;
        // Stops at the first stray file, because it would stay in the folder and make the
        // following rounds fail too.
        ASSERT_EQ(strayFiles(), std::vector<std::string>{}) << "round " << round;
        fs::remove_all(target);
    }
}

TEST_F(ZipFuzz, HostileEntryNamesAreRefusedBeforeAnythingIsWritten) {
    // Covers climbing out with either kind of slash, absolute paths, a drive letter, a bare parent
    // folder, and a name longer than the 255 bytes that common file systems allow.
    const std::vector<std::string> names = {
        "../escape.txt",      "a/../../escape.txt", "/tmp/escape.txt", "C:/escape.txt",
        "a\\..\\..\\escape",  "./../escape.txt",    "a/./../../x",     "..",
        std::string(300, 'n')};
    for (const auto& name : names) {
        auto bytes = makeZip({{"ok.txt", "fine"}, {name, "bad"}}, true);
        std::ofstream(base / "in.zip", std::ios::binary | std::ios::trunc) << bytes;
        ZipResult r;
        ASSERT_NO_THROW(r = extractZip(base / "in.zip", base / "box" / "out")) << name.substr(0, 40);
        ASSERT_EQ(strayFiles(), std::vector<std::string>{}) << name.substr(0, 40);
        EXPECT_FALSE(fs::exists(base / "escape.txt"));
        fs::remove_all(base / "box" / "out");
    }
}

TEST(PlatformInputFuzz, CommandLinesGiveOptionsOrAMessage) {
    // Mixes options, options with an empty value, bare values, broken JSON and bytes that are not
    // UTF-8. One of the numbers, 18446744073709551616, is 2 to the power of 64, one more than an
    // unsigned 64-bit integer can hold.
    const std::vector<std::string> words = {"--headless",
                                            "--frames",
                                            "--screenshot",
                                            "--screenshot-at",
                                            "--device",
                                            "--locale",
                                            "--screen",
                                            "--market",
                                            "--platform",
                                            "--simulator",
                                            "--data-dir",
                                            "--scene",
                                            "--params",
                                            "--set",
                                            "--input",
                                            "--server",
                                            "--help",
                                            "--frames=",
                                            "--screen=",
                                            "--set=",
                                            "--params=",
                                            "-",
                                            "--",
                                            "",
                                            "300",
                                            "-1",
                                            "18446744073709551616",
                                            "99999999999999999999999",
                                            "1e9",
                                            "0x10",
                                            "1334x750",
                                            "0x0",
                                            "99999999x99999999",
                                            "-5x-5",
                                            "x",
                                            "1334x",
                                            "x750",
                                            "{}",
                                            "{",
                                            "[[[[",
                                            "levelId=3",
                                            "=3",
                                            "levelId=",
                                            "a=b=c",
                                            "../../etc",
                                            std::string(10000, 'z'),
                                            "\xff\xfe",
                                            "nan",
                                            "inf"};
    // One generator serves all rounds here, so a failing round can be reached only by running the
    // ones before it.
    std::mt19937_64 rng(41);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> args;
        const int n = static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i) {
            std::string w = words[rng() % words.size()];
            // About one word in four gets a second one glued on, which is how forms such as
            // "--screen=1334x750" arise.
            if (rng() % 4 == 0) w += words[rng() % words.size()];
            args.push_back(w);
        }
        ParsedOptions r;
        ASSERT_NO_THROW(r = parseOptions(args)) << "round " << round;
        if (!r.ok()) continue;
        std::string err;
        ASSERT_NO_THROW((void)r.options.deviceProfile(&err)) << "round " << round;
        // Input such as "-5x-5" or a size too large for an int must be refused or come out as
        // something not negative.
        EXPECT_GE(r.options.screenWidth, 0) << "round " << round;
        EXPECT_GE(r.options.screenHeight, 0) << "round " << round;
    }
}

TEST(PlatformInputFuzz, InputScriptsGiveCommandsAndWarnings) {
    // The seeds include a comment, blank lines and a leading space, and numbers out of range:
    // 1e400 is beyond a double and 99999999999 beyond 32 bits.
    const std::vector<std::string> seeds = {
        "# tap the play button\n10 down 240 160\n12 move 241 160 1\n14 up 241 160\n30 key back\n"
        "40 suspend\n50 resume\n60 down 1e400 -1e400 99999999999\n",
        "1 key left\n2 key right\n\n 3 up 0 0\n"};
    for (int round = 0; round < kRounds; ++round) {
        std::mt19937_64 rng(51 * 1000003u + static_cast<std::uint64_t>(round));
        auto text = fuzz::mutateBytes(seeds[rng() % seeds.size()], rng);
        InputScript s;
        ASSERT_NO_THROW(s = parseInputScript(text)) << "round " << round;
        // Commands must come in frame order, equal frames allowed, even when damage has changed a
        // frame number. Starting at 1 avoids size() - 1, which would wrap around for an empty
        // script.
        for (std::size_t i = 1; i < s.commands.size(); ++i)
            EXPECT_LE(s.commands[i - 1].frame, s.commands[i].frame) << "round " << round;
    }
}

} // namespace
