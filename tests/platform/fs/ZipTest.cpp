/*
 * Builds archives with libzip, some of them hostile or damaged, and checks what extractZip and
 * extractZipAsync do with them. A good archive must come out byte for byte, while a refused one
 * must give an error and leave no files behind. The asynchronous tests play the part of the app's
 * main loop: they start the extraction, then run frames that drain the event queue until the
 * result callback has filled a local optional. Limits are passed in, so small archives are enough
 * to reach each bound.
 */
#include "platform/fs/Zip.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/EventQueue.hpp"

#include <chrono>
#include <fstream>
#include <thread>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A name ending in a slash stands for a folder, and its content is then ignored. The name must not
// be empty, since makeZip looks at its last character.
struct Entry {
    std::string name;
    std::string content;
};

// Builds an archive with libzip exactly as given, hostile names included.
void makeZip(const fs::path& path, const std::vector<Entry>& entries, bool store = false) {
    int err = 0;
    // Truncating matters because some tests write one archive path again and again in a loop, and
    // old entries would otherwise stay in it.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (auto& e : entries) {
        if (e.name.back() == '/') {
            ASSERT_GE(zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
            continue;
        }
        // The final 0 tells libzip not to free the buffer. It keeps just the pointer and reads the
        // bytes in zip_close, so the entries have to stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
        zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(z);
        // Stored entries keep their bytes as they are, which lets a test find the payload in the
        // archive and change it.
        if (store) zip_set_file_compression(z, idx, ZIP_CM_STORE, 0);
    }
    // The archive is written to disk here and not while entries are added, so this is where write
    // errors show up.
    ASSERT_EQ(zip_close(z), 0);
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t countFiles(const fs::path& dir) {
    std::size_t n = 0;
    // The iterator throws on a missing folder, and a refused archive may never have created the
    // target.
    if (!fs::exists(dir)) return 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) ++n;
    return n;
}

class ZipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. The target lies two levels below
        // base, so names that climb out with ".." still land where the tests can look and TearDown
        // can clean up.
        base = fs::temp_directory_path() / ("brummo_zip_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base / "outside");
        target = base / "outside" / "target";
    }
    void TearDown() override { fs::remove_all(base); }
    fs::path base, target;
};

} // namespace

TEST_F(ZipTest, UnpacksFoldersAndFilesByteForByte) {
    std::string binary("\x00\x01\xff\x7f", 4);
    makeZip(base / "pack.zip", {{"Levels/", ""},
                                {"Levels/1.png", binary},
                                {"Levels/world1.json", "{\"layers\":[]}"},
                                {"Sounds/music1.mp3", std::string(100000, 'x')}});
    auto r = extractZip(base / "pack.zip", target);
    ASSERT_TRUE(r.ok) << r.error;
    // The result lists files in archive order; the folder entry "Levels/" is not among them.
    EXPECT_EQ(r.files, (std::vector<std::string>{"Levels/1.png", "Levels/world1.json", "Sounds/music1.mp3"}));
    EXPECT_EQ(readAll(target / "Levels/1.png"), binary);
    EXPECT_EQ(readAll(target / "Sounds/music1.mp3").size(), 100000u);
}

TEST_F(ZipTest, RefusesEntriesThatLeaveTheTargetAndWritesNothing) {
    // An absolute path inside the test's own folder: if it were honoured, the file would appear
    // where the test can see it.
    const std::string absolute = (base / "outside" / "abs.txt").string();
    const std::vector<std::string> hostile = {"../evil.txt",     "a/../../evil.txt", absolute,
                                              "..\\evil.txt",    "C:/evil.txt",      "ok/..",
                                              "\\\\server\\evil"};
    for (auto& bad : hostile) {
        SCOPED_TRACE(bad);
        fs::remove_all(target);
        // A harmless entry first: the whole archive must be refused before it is written.
        makeZip(base / "bad.zip", {{"first.txt", "fine"}, {bad, "evil"}, {"last.txt", "fine"}});
        auto r = extractZip(base / "bad.zip", target);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(countFiles(target), 0u);
        EXPECT_FALSE(fs::exists(base / "outside" / "evil.txt"));
        EXPECT_FALSE(fs::exists(base / "evil.txt"));
        EXPECT_FALSE(fs::exists(absolute));
    }
}

TEST_F(ZipTest, AFolderLinkInsideTheTargetCannotCarryFilesOut) {
    fs::create_directories(target);
    fs::create_directories(base / "elsewhere");
    // The entry's name is harmless as text, so checking names alone would let it through. What is
    // already on disk at the target has to be looked at as well.
    fs::create_directory_symlink(base / "elsewhere", target / "Levels");
    makeZip(base / "pack.zip", {{"Levels/world1.json", "{}"}});
    auto r = extractZip(base / "pack.zip", target);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(base / "elsewhere" / "world1.json"));
}

TEST_F(ZipTest, DamagedOrMissingArchivesFailAndLeaveNothing) {
    const std::string payload(20000, 'A');
    makeZip(base / "good.zip", {{"a.txt", "first"}, {"b.txt", payload}}, /*store=*/true);
    const std::string bytes = readAll(base / "good.zip");

    std::string corrupt = bytes; // flip stored data: the CRC check must catch it
    // The run of 64 finds the start of b.txt's payload of 20000 bytes, so 100 further on is still
    // inside it. One byte changes while the sizes stay right, leaving the checksum as the one
    // thing that disagrees.
    auto at = corrupt.find(std::string(64, 'A'));
    ASSERT_NE(at, std::string::npos);
    corrupt[at + 100] = 'B';
    std::ofstream(base / "corrupt.zip", std::ios::binary) << corrupt;
    // A zip keeps its central directory at the end, so half the file has lost it.
    std::ofstream(base / "truncated.zip", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(base / "notazip.zip", std::ios::binary) << "<html>500 Internal Server Error</html>";
    std::ofstream(base / "empty.zip", std::ios::binary) << "";

    // In corrupt.zip the damage is in the second entry while a.txt is intact, so a.txt must not be
    // left behind either. No code here creates missing.zip.
    for (auto name : {"corrupt.zip", "truncated.zip", "notazip.zip", "empty.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        fs::remove_all(target);
        auto r = extractZip(base / name, target);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(countFiles(target), 0u);
    }
}

namespace {

// Small bounds so that each hostile archive stays a few kilobytes on disk.
ZipLimits testLimits() {
    ZipLimits l;
    // The bounds are spaced so that a case can break one and keep the others. Four parts of 1 MiB
    // each pass the 2 MiB entry bound but add up to 4 MiB, over the total of 3 MiB.
    l.maxTotalBytes = 3 << 20;
    l.maxEntryBytes = 2 << 20;
    l.maxEntries = 20;
    l.maxRatio = 50;
    l.ratioFloorBytes = 256 << 10;
    return l;
}

// Text that packs poorly, as pictures and sounds do.
std::string noise(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (auto& c : s) {
        // The sequence depends on the seed alone, so a test can call noise again with the same
        // arguments to get the expected bytes. The character comes from the higher bits because
        // the low bits of such a generator repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

// Rewrites the unpacked size of the archive's first entry in both of its headers, as a hostile maker
// would, so that the archive still reads as consistent.
void claimSize(const fs::path& path, std::uint32_t size) {
    std::string bytes = readAll(path);
    // Zip headers store numbers with the lowest byte first, so a size of 10 is written as 0a 00 00
    // 00.
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    // The size sits 22 bytes into the local header and 24 bytes into the central one, which has
    // one more two-byte field before it. Changing just one of them would make the headers
    // contradict each other.
    put(22);
    auto central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    put(central + 24);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Frames as the app loop runs them while a worker unpacks: the event queue is drained, the clock moves.
// The worker's own pace is the machine's, so only a generous wall-clock bound stops a hung one.
template <class Done> int runFramesUntil(Done done) {
    // The count is returned on a timeout too, so callers must check afterwards that their
    // condition really holds.
    int frames = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        eventQueue().drain();
        platform::clock().advanceFrame();
        ++frames;
        std::this_thread::yield();
    }
    return frames;
}

} // namespace

TEST_F(ZipTest, HostileArchivesAreRefusedBeforeTheyFillTheDiskAndLeaveNothing) {
    struct Case {
        std::string what;
        std::vector<Entry> entries;
        std::uint32_t claimFirst = 0; // a lying size for the first entry
        // Text that must occur somewhere in the error, so that a case cannot pass by being refused
        // for another reason.
        std::string reason;
    };
    std::vector<Entry> many, parts;
    for (int i = 0; i < 30; ++i)
        many.push_back({"Levels/" + std::to_string(i) + ".png", "x"});
    for (int i = 0; i < 4; ++i)
        parts.push_back({"Sounds/part" + std::to_string(i) + ".mp3", noise(1 << 20, i + 1)});
    // The high-ratio entry is 1.5 MiB, below both size bounds but above the 256 KiB floor, so the
    // ratio has to catch it. The lying entry unpacks to 200000 bytes while its headers say 10. The
    // archive with many entries holds 30 where 20 are allowed.
    const std::vector<Case> cases = {
        {"bomb", {{"Levels/world1.json", std::string(8 << 20, '\0')}}, 0, "more than"},
        {"bomb of many parts", parts, 0, "archive unpacks to more than"},
        {"lying size", {{"Levels/world1.json", noise(200000, 7)}, {"Levels/1.png", "x"}}, 10, "claims"},
        {"too many entries", many, 0, "too many entries"},
        {"high ratio", {{"Levels/world1.json", std::string(1536 << 10, '0')}}, 0, "times its packed size"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(target);
        makeZip(base / "hostile.zip", c.entries);
        if (c.claimFirst) claimSize(base / "hostile.zip", c.claimFirst);
        // The largest archive is the one with four noise parts, a little over 4 MiB because noise
        // hardly packs.
        EXPECT_LT(fs::file_size(base / "hostile.zip"), std::uintmax_t(5 << 20));

        std::optional<ZipResult> got;
        // The callback writes to got by reference, so got must outlive the extraction; the frame
        // loop below keeps this scope alive while waiting.
        extractZipAsync(
            base / "hostile.zip", target, [&](const ZipResult& r) { got = r; }, testLimits());
        EXPECT_FALSE(got); // never from inside the call
        runFramesUntil([&] { return got.has_value(); });
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->ok);
        EXPECT_NE(got->error.find(c.reason), std::string::npos) << got->error;
        EXPECT_TRUE(got->files.empty());
        EXPECT_FALSE(fs::exists(target)); // not even the folders it made

        // The blocking call its older callers use holds to the same bounds.
        auto r = extractZip(base / "hostile.zip", target, testLimits());
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(ZipTest, AGoodArchiveUnpacksOnAWorkerWhileFramesKeepRunning) {
    std::vector<Entry> entries;
    for (int i = 0; i < 400; ++i)
        entries.push_back({"Levels/" + std::to_string(i) + ".png", noise(2000, i)});
    entries.push_back({"Levels/world1.json", std::string(200000, '0')}); // packs well, below the floor
    entries.push_back({"Sounds/music1.mp3", noise(1 << 20, 99)});
    makeZip(base / "pack.zip", entries);

    ZipLimits limits = testLimits();
    // The archive holds 402 entries, more than the 20 that testLimits allows. Its content is
    // 2048576 bytes, which still fits the unchanged total of 3145728.
    limits.maxEntries = 500;
    std::optional<ZipResult> got;
    extractZipAsync(
        base / "pack.zip", target, [&](const ZipResult& r) { got = r; }, limits);
    const int frames = runFramesUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got);
    ASSERT_TRUE(got->ok) << got->error;
    EXPECT_GT(frames, 10); // the unpacking took many frames' time, and none waited for it
    // No folder entries were added, so the two counts must match exactly.
    EXPECT_EQ(got->files.size(), entries.size());
    EXPECT_EQ(readAll(target / "Levels/17.png"), noise(2000, 17));
    EXPECT_EQ(readAll(target / "Sounds/music1.mp3").size(), std::size_t(1 << 20));
    waitForExtractions();
    EXPECT_EQ(runningExtractions(), 0u);
}
