/*
 * Exercises the file layer against real files in a throwaway folder. Each test gets a new folder,
 * which becomes the data directory under which the base folders live, so setDataDir has to run
 * before a test asks for a base path. The data directory and the write-interrupt hook are state
 * shared through the fs namespace rather than held by an object, so the fixture sets the one and
 * clears the other. The tests cover path checks, tree removal, reading, listing and atomic writes.
 */
#include "platform/fs/Files.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = platform::fs;

namespace {

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal. The pointer it returns aims at this local array, and storing it
        // in root_ copies the text before the array goes away.
        char pattern[] = "/tmp/brummo-files-XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::setDataDir(root_);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave its hook installed, and that lambda
        // refers to locals which are gone by now.
        fs::setWriteInterruptHook({});
        std::filesystem::remove_all(root_);
    }
    fs::Path root_;
};

} // namespace

TEST_F(FilesTest, BasesLiveUnderTheDataDirectory) {
    EXPECT_EQ(fs::baseDir(fs::BaseDir::Documents), root_ / "Documents");
    EXPECT_EQ(fs::baseDir(fs::BaseDir::Caches), root_ / "Caches");
    EXPECT_EQ(fs::baseDir(fs::BaseDir::Temporary), root_ / "tmp");
    EXPECT_TRUE(fs::isDirectory(root_ / "Documents"));
    EXPECT_EQ(*fs::pathFor("Resource/a/b.json", fs::BaseDir::Documents),
              root_ / "Documents/Resource/a/b.json");
}

TEST_F(FilesTest, HostileRelativeNamesAreRefused) {
    // "a/.." is refused although it does not climb above the base: it resolves to the base itself.
    // The last two names show that a backslash counts as a separator on this platform too.
    for (const char* name : {"", "/etc/passwd", "..", "../x", "a/../../x", "a/..", "a\\..\\..\\x", "..\\x"})
        EXPECT_FALSE(fs::pathFor(name, fs::BaseDir::Documents)) << '"' << name << '"';
    // Two dots matter just when they form a whole path component, so "..a" and "a..b" are ordinary
    // names.
    for (const char* name : {"a", "a/b.json", "..a", "a..b/c", "./a"})
        EXPECT_TRUE(fs::pathFor(name, fs::BaseDir::Documents)) << '"' << name << '"';
}

TEST_F(FilesTest, RemoveTreeStaysInsideItsBase) {
    fs::Path outside = root_ / "outside.txt";
    std::ofstream(outside) << "keep";
    fs::Path docs = fs::baseDir(fs::BaseDir::Documents);
    ASSERT_TRUE(fs::makeDirectories(docs / "pack/Levels"));
    std::ofstream(docs / "pack/Levels/world1.json") << "{}";
    // A link inside the tree that points out of it is removed, not followed.
    std::filesystem::create_symlink(root_, docs / "pack/link");

    EXPECT_FALSE(fs::removeTree("../outside.txt", fs::BaseDir::Documents));
    // "." and "pack/.." both resolve to the base folder, which must not be removable through its
    // own name.
    EXPECT_FALSE(fs::removeTree(".", fs::BaseDir::Documents));
    EXPECT_FALSE(fs::removeTree("pack/..", fs::BaseDir::Documents));
    EXPECT_FALSE(fs::removeTree("Resource", fs::BaseDir::Resource));
    EXPECT_TRUE(fs::removeTree("pack", fs::BaseDir::Documents));

    EXPECT_FALSE(fs::exists(docs / "pack"));
    EXPECT_TRUE(fs::isDirectory(docs));
    // The link pointed at root_, which holds this file and Documents too, so following it would
    // have deleted both.
    EXPECT_EQ(fs::readFile(outside), "keep");
}

TEST_F(FilesTest, ReadAndListReportWhatIsThere) {
    fs::Path docs = fs::baseDir(fs::BaseDir::Documents);
    EXPECT_FALSE(fs::readFile(docs / "missing.json"));
    EXPECT_FALSE(fs::readFile(docs));
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "a".
    std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(fs::writeFileAtomic(docs / "b.bin", binary));
    ASSERT_TRUE(fs::writeFileAtomic(docs / "a.txt", ""));
    EXPECT_EQ(fs::readFile(docs / "b.bin"), binary);
    // An empty file yields an empty string, which differs from the missing value that an absent
    // file gives above.
    EXPECT_EQ(fs::readFile(docs / "a.txt"), "");
    // b.bin was written first, so this order shows that the listing is sorted. It also shows that
    // the atomic writes left no temporary files behind.
    EXPECT_EQ(fs::listDirectory(docs), (std::vector<std::string>{"a.txt", "b.bin"}));
    EXPECT_TRUE(fs::listDirectory(docs / "missing").empty());
    EXPECT_TRUE(fs::removeFile(docs / "a.txt"));
    // The second removal succeeds as well: a file that is already absent counts as removed.
    EXPECT_TRUE(fs::removeFile(docs / "a.txt"));
    EXPECT_FALSE(fs::exists(docs / "a.txt"));
}

TEST_F(FilesTest, WhatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
    fs::Path docs = fs::baseDir(fs::BaseDir::Documents);
    ASSERT_EQ(::mkfifo((docs / "data.json").c_str(), 0600), 0); // no writer: an ordinary open would wait
    // The device would deliver bytes without end, so the kind of file has to be checked before its
    // content is read.
    for (fs::Path p : {docs / "data.json", fs::Path("/dev/zero"), docs}) {
        SCOPED_TRACE(p.string());
        auto r = fs::readFileChecked(p);
        EXPECT_FALSE(r.content);
        EXPECT_EQ(r.failure, fs::ReadFailure::NotRegular);
    }
    EXPECT_EQ(fs::readFileChecked(docs / "missing.json").failure, fs::ReadFailure::Missing);
}

TEST_F(FilesTest, InterruptedWriteLeavesTheOldFileWhole) {
    fs::Path target = fs::baseDir(fs::BaseDir::Documents) / "data.json";
    std::string before(30000, 'a');
    ASSERT_TRUE(fs::writeFileAtomic(target, before));

    fs::Path seenTemporary;
    // Returning true makes the write give up at this point, standing in for a crash after the
    // temporary file was begun and before the target was replaced.
    fs::setWriteInterruptHook([&](const fs::Path& temporary) {
        seenTemporary = temporary;
        return true;
    });
    EXPECT_FALSE(fs::writeFileAtomic(target, std::string(40000, 'b')));
    EXPECT_EQ(fs::readFile(target), before);
    // The temporary file has to share the target's folder, because a rename is atomic just within
    // one file system.
    EXPECT_EQ(seenTemporary.parent_path(), target.parent_path());
    EXPECT_NE(seenTemporary, target);

    fs::setWriteInterruptHook({});
    EXPECT_TRUE(fs::writeFileAtomic(target, "new"));
    EXPECT_EQ(fs::readFile(target), "new");
}

TEST_F(FilesTest, FailedWriteReportsFailureAndLeavesNoFile) {
    fs::Path target = root_ / "no-such-folder" / "data.json";
    EXPECT_FALSE(fs::writeFileAtomic(target, "x"));
    EXPECT_FALSE(fs::exists(target));
    // A directory standing under the target's name cannot be replaced by a file.
    fs::Path dirTarget = fs::baseDir(fs::BaseDir::Documents) / "taken";
    ASSERT_TRUE(fs::makeDirectories(dirTarget));
    EXPECT_FALSE(fs::writeFileAtomic(dirTarget, "x"));
    EXPECT_TRUE(fs::isDirectory(dirTarget));
    // The one remaining name proves that the failed write also cleaned up its temporary file.
    EXPECT_EQ(fs::listDirectory(dirTarget.parent_path()), (std::vector<std::string>{"taken"}));
}
