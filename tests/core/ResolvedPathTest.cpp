#include "platform/ResolvedPath.h"
#include "support/LimitedPrivileges.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

// Runs in tree's root as the current folder, and goes back after.
class ResolvedPathTest : public ::testing::Test {
protected:
    ResolvedPathTest() : m_previous(getcwd(nullptr, 0)) {
        tree.folder("a/b");
        tree.file("a/c");
        tree.symlink("a/b", "l");
        tree.symlink("loop2", "loop1");
        tree.symlink("loop1", "loop2");
        // The tree's own path may hold links (a temporary folder under one): canonical it.
        char* root = realpath(tree.root().c_str(), nullptr);
        m_root = root;
        std::free(root);
        EXPECT_EQ(chdir(m_root.c_str()), 0);
    }
    ~ResolvedPathTest() override {
        EXPECT_EQ(chdir(m_previous), 0);
        std::free(m_previous);
    }

    TempTree tree;
    std::string m_root;

private:
    char* m_previous;
};

// "l/../c" with l a link to a/b named a/c to the kernel but ./c to the old text rules.
TEST_F(ResolvedPathTest, PathsResolveAsTheKernelFindsThem) {
    const std::string longName(NAME_MAX + 1, 'n');
    const struct {
        std::string given;
        std::string path; ///< relative to the root; "" when it fails
        int error;
    } cases[] = {
        {"l/../c", "/a/c", 0},
        {"l", "/l", 0}, // a link stays the link
        {"l/", "/l/", 0},
        {"./a/./b", "/a/b", 0},
        {"a//b/", "/a/b/", 0},
        {"l/..", "/a", 0},
        {".", "", 0},
        {"a/c/", "", ENOTDIR},
        {"missing", "", ENOENT},
        {"missing/x", "", ENOENT},
        {"loop1", "", ELOOP},
        {"loop1/x", "", ELOOP},
        {longName, "", ENAMETOOLONG},
        {"", "", ENOENT},
    };
    for (const auto& c : cases) {
        const ResolvedPath resolved = ResolvedPath::Resolve(c.given);
        if (c.error != 0) {
            EXPECT_EQ(resolved.path, "") << c.given;
            EXPECT_EQ(resolved.error, c.error) << c.given;
        } else {
            EXPECT_EQ(resolved.path, m_root + c.path) << c.given;
        }
        EXPECT_FALSE(resolved.workingFolderFailed) << c.given;
    }
    EXPECT_EQ(ResolvedPath::Resolve("/").path, "/");
    EXPECT_EQ(ResolvedPath::Resolve(m_root + "/l/../c").path, m_root + "/a/c");
}

// Root too: without the file capabilities the mode binds it as it binds any owner.
TEST_F(ResolvedPathTest, AFolderThatMayNotBeSearchedGivesItsReason) {
    tree.file("locked/x");
    ASSERT_EQ(chmod(tree.path("locked").c_str(), 0), 0);
    const int status = RunWithoutFileCapabilities([] {
        const ResolvedPath resolved = ResolvedPath::Resolve("locked/x");
        EXPECT_EQ(resolved.path, "");
        EXPECT_EQ(resolved.error, EACCES);
        return 0;
    });
    chmod(tree.path("locked").c_str(), 0755);
    EXPECT_EQ(status, 0);
}

// A deleted current folder used to make "." the root folder "/".
TEST_F(ResolvedPathTest, ADeletedCurrentFolderIsAFailureOfItsOwn) {
    tree.folder("gone");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(tree.path("gone").c_str()) != 0 || rmdir(tree.path("gone").c_str()) != 0) {
            _exit(2);
        }
        const ResolvedPath resolved = ResolvedPath::Resolve(".");
        if (!resolved.path.empty() || !resolved.workingFolderFailed || resolved.error != ENOENT) {
            _exit(1);
        }
        // An absolute path does not need the current folder.
        const ResolvedPath absolute = ResolvedPath::Resolve(m_root + "/l/../c");
        _exit(absolute.path == m_root + "/a/c" && !absolute.workingFolderFailed &&
                      absolute.error == 0
                  ? 0
                  : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: \".\" was not a failure of its own, 2: the "
                                         "folder could not be removed, 3: an absolute path "
                                         "failed";
}

} // namespace
} // namespace zuzozav::test
