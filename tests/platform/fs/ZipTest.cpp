#include "platform/fs/Zip.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct Entry {
    std::string name;
    std::string content;
};

// Builds an archive with libzip exactly as given, hostile names included.
void makeZip(const fs::path& path, const std::vector<Entry>& entries, bool store = false) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (auto& e : entries) {
        if (e.name.back() == '/') {
            ASSERT_GE(zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
        zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(z);
        if (store) zip_set_file_compression(z, idx, ZIP_CM_STORE, 0);
    }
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
    if (!fs::exists(dir)) return 0;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) ++n;
    return n;
}

class ZipTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
    EXPECT_EQ(r.files, (std::vector<std::string>{"Levels/1.png", "Levels/world1.json", "Sounds/music1.mp3"}));
    EXPECT_EQ(readAll(target / "Levels/1.png"), binary);
    EXPECT_EQ(readAll(target / "Sounds/music1.mp3").size(), 100000u);
}

TEST_F(ZipTest, RefusesEntriesThatLeaveTheTargetAndWritesNothing) {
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
    auto at = corrupt.find(std::string(64, 'A'));
    ASSERT_NE(at, std::string::npos);
    corrupt[at + 100] = 'B';
    std::ofstream(base / "corrupt.zip", std::ios::binary) << corrupt;
    std::ofstream(base / "truncated.zip", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(base / "notazip.zip", std::ios::binary) << "<html>500 Internal Server Error</html>";
    std::ofstream(base / "empty.zip", std::ios::binary) << "";

    for (auto name : {"corrupt.zip", "truncated.zip", "notazip.zip", "empty.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        fs::remove_all(target);
        auto r = extractZip(base / name, target);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(countFiles(target), 0u);
    }
}
