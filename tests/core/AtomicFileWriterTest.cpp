#include "platform/AtomicFileWriter.h"
#include "platform/PendingFiles.h"
#include "support/LimitedPrivileges.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the previous export\r\n";
const std::string kNew = "the new export, longer than the old one\r\n";

bool writeAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

class AtomicFileWriterTest : public ::testing::Test {
protected:
    AtomicFileWriterTest() {
        tree.folder("out");
        std::ofstream(tree.path("out/old.txt"), std::ios::binary) << kOld;
    }
    TempTree tree;
};

TEST_F(AtomicFileWriterTest, CommitReplacesTheOldFileWhole) {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(tree.path("out/old.txt")));
    EXPECT_FALSE(writer.writesInPlace());
    ASSERT_TRUE(writeAll(writer.fd(), kNew));
    // Until the commit the old file is there as it was.
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kOld);
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kNew);
    EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"});
}

TEST_F(AtomicFileWriterTest, AbandonAndDestructionKeepTheOldFileByteForByte) {
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(tree.path("out/old.txt")));
        ASSERT_TRUE(writeAll(writer.fd(), kNew));
        writer.Abandon();
    }
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(tree.path("out/old.txt")));
        ASSERT_TRUE(writeAll(writer.fd(), kNew));
    }
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kOld);
    EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"});
}

TEST_F(AtomicFileWriterTest, ALinkedTargetIsReplacedWhereTheLastLinkPoints) {
    tree.folder("real");
    fs::rename(tree.path("out/old.txt"), tree.path("real/old.txt"));
    tree.symlink("../real/old.txt", "out/middle");
    tree.symlink("middle", "out/link.txt");
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(tree.path("out/link.txt")));
    ASSERT_TRUE(writeAll(writer.fd(), kNew));
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(fs::is_symlink(tree.path("out/link.txt")));
    EXPECT_TRUE(fs::is_symlink(tree.path("out/middle")));
    EXPECT_EQ(ReadFile(tree.path("real/old.txt")), kNew);
    EXPECT_EQ(NamesIn(tree.path("real")), std::set<std::string>{"old.txt"});
}

TEST_F(AtomicFileWriterTest, ADanglingLinkGetsItsTargetMade) {
    tree.symlink("made.txt", "out/dangling.txt");
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(tree.path("out/dangling.txt")));
    ASSERT_TRUE(writeAll(writer.fd(), kNew));
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(fs::is_symlink(tree.path("out/dangling.txt")));
    EXPECT_EQ(ReadFile(tree.path("out/made.txt")), kNew);
}

TEST_F(AtomicFileWriterTest, TheNewFileTakesTheOldFilesModeBits) {
    ASSERT_EQ(chmod(tree.path("out/old.txt").c_str(), 0604), 0);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(tree.path("out/old.txt")));
    ASSERT_TRUE(writer.Commit());
    struct stat st;
    ASSERT_EQ(stat(tree.path("out/old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST_F(AtomicFileWriterTest, WhatCannotBeReplacedFailsAsOpeningItWould) {
    tree.folder("out/a folder");
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {tree.path("out/a folder"), EISDIR},
        {tree.path("out/a folder/"), EISDIR},
        {tree.path("out/missing/x.txt"), ENOENT},
        {tree.path("out/old.txt/x.txt"), ENOTDIR},
    };
    for (const auto& c : cases) {
        AtomicFileWriter writer;
        errno = 0;
        EXPECT_FALSE(writer.Open(c.path)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_EQ(NamesIn(tree.path("out")), (std::set<std::string>{"a folder", "old.txt"}));
}

// Root too: without the file capabilities the mode binds it as it binds any owner.
TEST_F(AtomicFileWriterTest, AReadOnlyFileIsRefused) {
    ASSERT_EQ(chmod(tree.path("out/old.txt").c_str(), 0444), 0);
    EXPECT_EQ(RunWithoutFileCapabilities([&] {
                  AtomicFileWriter writer;
                  const bool opened = writer.Open(tree.path("out/old.txt"));
                  const int error = errno;
                  EXPECT_FALSE(opened);
                  EXPECT_EQ(error, EACCES);
                  return 0;
              }),
              0);
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kOld);
    EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"});
}

TEST_F(AtomicFileWriterTest, AWritableFileInAnUnwritableFolderIsWrittenInPlace) {
    ASSERT_EQ(chmod(tree.path("out").c_str(), 0555), 0);
    const int status = RunWithoutFileCapabilities([&] {
        AtomicFileWriter writer;
        const bool opened = writer.Open(tree.path("out/old.txt"));
        const bool inPlace = writer.writesInPlace();
        const bool written = opened && writeAll(writer.fd(), kNew) && writer.Commit();
        EXPECT_TRUE(opened && inPlace && written);
        return 0;
    });
    chmod(tree.path("out").c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kNew);
}

TEST_F(AtomicFileWriterTest, ADeviceIsWrittenInPlace) {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open("/dev/null"));
    EXPECT_TRUE(writer.writesInPlace());
    EXPECT_TRUE(writeAll(writer.fd(), kNew));
    EXPECT_TRUE(writer.Commit());
}

// Where a file system cannot make files without a name, the new file has one until the
// commit, and a signal handler must be able to remove it.
TEST_F(AtomicFileWriterTest, PendingFilesRemovesTheNamedNewFileOfAnUnfinishedExport) {
    AtomicFileWriter writer(AtomicFileWriter::NewFiles::Named);
    ASSERT_TRUE(writer.Open(tree.path("out/old.txt")));
    ASSERT_TRUE(writeAll(writer.fd(), kNew));
    EXPECT_EQ(NamesIn(tree.path("out")).size(), 2u);
    PendingFiles::UnlinkAll(); // what a signal handler does
    EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"});
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kOld);
}

TEST(PendingFilesTest, SlotsAreReusedAndAPathTooLongIsNotHeld) {
    std::vector<int> slots;
    for (int i = 0; i < 100; ++i) {
        const int slot = PendingFiles::Add("/nonexistent/" + std::to_string(i));
        if (slot < 0) {
            break;
        }
        slots.push_back(slot);
    }
    EXPECT_FALSE(slots.empty());
    EXPECT_LT(slots.size(), 100u);
    for (const int slot : slots) {
        PendingFiles::Release(slot);
    }
    const int again = PendingFiles::Add("/nonexistent/again");
    EXPECT_GE(again, 0);
    PendingFiles::Release(again);
    EXPECT_EQ(PendingFiles::Add(std::string(PATH_MAX, 'x')), -1);
}

} // namespace
} // namespace zuzozav::test
