#include "catalogue/ChecksumManifestLine.h"
#include "platform/ContentHasher.h"

#include "support/ProgramRun.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace zuzozav::test {
namespace {

// Names that a manifest line must carry exactly: with a backslash, a line feed, a carriage
// return (each escaped), and others that stand as they are.
const std::vector<std::string> kOddNames = {
    "plain.txt",
    "back\\slash",
    "line\nfeed",
    "carriage\rreturn",
    "all\\three\n\r",
    "\\",
    "tab\there",
    " leading and trailing spaces ",
    "*star first",
    "bad\xff\xfe bytes",
    "gr\xc3\xbc\xc3\x9f"
    "e \xe6\x97\xa5\xe6\x9c\xac",
    std::string(251, 'n') + ".txt",
};

std::string programPath(const char* name) {
    return FindProgram(name);
}

// A folder holding every odd name, and in two sub-folders of odd names of their own (one
// of whose names is escaped), each file with content of its own; gives the paths relative
// to the folder.
std::vector<std::string> makeOddFiles(TempTree& tree) {
    const std::vector<std::string> folders = {"", "odd \\ dir\n/", "sub\t dir */"};
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        tree.folder("medium/" + folder);
        for (const std::string& name : kOddNames) {
            paths.push_back(folder + name);
            std::ofstream(tree.path("medium/" + paths.back()), std::ios::binary)
                << "content of " << paths.back();
        }
    }
    return paths;
}

std::string writeManifest(TempTree& tree, ChecksumAlgorithm algorithm,
                          const std::vector<std::string>& paths, const std::string& name) {
    ContentHasher hasher(algorithm);
    std::string manifest;
    for (const std::string& path : paths) {
        const FileChecksum result = hasher.hashPath(tree.path("medium/" + path));
        EXPECT_EQ(result.outcome, HashOutcome::Hashed) << path;
        ChecksumManifestLine::Append(manifest, result.checksum, path);
    }
    std::ofstream(tree.path(name), std::ios::binary) << manifest;
    return tree.path(name);
}

TEST(ChecksumManifestLineTest, LinesAreEscapedAsCoreutilsEscapesThem) {
    const std::string hex = "ab01";
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {"a/b c.txt", "ab01  a/b c.txt\n"},
        {"back\\slash", "\\ab01  back\\\\slash\n"},
        {"line\nfeed", "\\ab01  line\\nfeed\n"},
        {"cr\rhere", "\\ab01  cr\\rhere\n"},
        {"all\\three\n\r", "\\ab01  all\\\\three\\n\\r\n"},
        {"tab\there", "ab01  tab\there\n"},
        {"*star", "ab01  *star\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChecksumManifestLine::Of(hex, c.path), c.line);
    }
}

TEST(ChecksumManifestLineTest, EachLineIsTheOneSha256sumWritesForTheSameFile) {
    const std::string sha256sum = programPath("sha256sum");
    if (sha256sum.empty()) {
        GTEST_SKIP() << "sha256sum (coreutils) is not installed";
    }
    TempTree tree;
    ContentHasher hasher(ChecksumAlgorithm::Sha256);
    for (const std::string& path : makeOddFiles(tree)) {
        const ProgramResult run = RunProgram({sha256sum, "--", path}, tree.path("medium"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string hex = hasher.hashPath(tree.path("medium/" + path)).checksum;
        EXPECT_EQ(ChecksumManifestLine::Of(hex, path), run.out) << path;
    }
}

TEST(ChecksumManifestLineTest, Sha256sumChecksAManifestOfOddNames) {
    const std::string sha256sum = programPath("sha256sum");
    if (sha256sum.empty()) {
        GTEST_SKIP() << "sha256sum (coreutils) is not installed";
    }
    TempTree tree;
    const std::vector<std::string> paths = makeOddFiles(tree);
    const std::string manifest =
        writeManifest(tree, ChecksumAlgorithm::Sha256, paths, "manifest.sha256");
    const ProgramResult run =
        RunProgram({sha256sum, "--check", "--strict", manifest}, tree.path("medium"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
              static_cast<std::ptrdiff_t>(paths.size()));

    // A changed file is found, so the check above checked.
    std::ofstream(tree.path("medium/odd \\ dir\n/line\nfeed"), std::ios::app) << "!";
    const ProgramResult changed =
        RunProgram({sha256sum, "--check", "--quiet", manifest}, tree.path("medium"));
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.out.find("FAILED"), std::string::npos) << changed.out;
}

// Whether this xxh128sum reads coreutils' escaped lines (that of xxhash 0.8.1 does not).
bool readsEscapedLines(const std::string& xxh128sum) {
    TempTree tree;
    std::ofstream(tree.path("probe\\name")) << "abc";
    std::ofstream(tree.path("probe.xxh")) << "\\06b05ab6733a618578af5f94892f3950  probe\\\\name\n";
    return RunProgram({xxh128sum, "-c", "probe.xxh"}, tree.root()).status == 0;
}

// The odd names' paths: those whose lines are escaped, or those whose lines are not.
std::vector<std::string> oddPaths(TempTree& tree, bool escaped) {
    std::vector<std::string> paths;
    for (const std::string& path : makeOddFiles(tree)) {
        if (ChecksumManifestLine::NeedsEscaping(path) == escaped) {
            paths.push_back(path);
        }
    }
    return paths;
}

TEST(ChecksumManifestLineTest, Xxh128sumChecksAManifestOfOddNamesWithoutEscapes) {
    const std::string xxh128sum = programPath("xxh128sum");
    if (xxh128sum.empty()) {
        GTEST_SKIP() << "xxh128sum (Debian package xxhash) is not installed";
    }
    TempTree tree;
    const std::vector<std::string> paths = oddPaths(tree, false);
    ASSERT_GE(paths.size(), 10u);
    const std::string manifest = writeManifest(tree, ChecksumAlgorithm::Xxh128, paths, "plain.xxh");
    const ProgramResult run =
        RunProgram({xxh128sum, "--check", "--strict", manifest}, tree.path("medium"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::ofstream(tree.path("medium/tab\there"), std::ios::app) << "!";
    EXPECT_EQ(RunProgram({xxh128sum, "--check", manifest}, tree.path("medium")).status, 1);
}

TEST(ChecksumManifestLineTest, EscapedLinesCarryXxh128sumsDigestAndItChecksThemWhereItCan) {
    const std::string xxh128sum = programPath("xxh128sum");
    if (xxh128sum.empty()) {
        GTEST_SKIP() << "xxh128sum (Debian package xxhash) is not installed";
    }
    TempTree tree;
    const std::vector<std::string> paths = oddPaths(tree, true);
    ASSERT_GE(paths.size(), 10u);
    // Each escaped line holds the digest xxh128sum gives the same file, whatever it does
    // with the name (xxhash 0.8.1 writes it as it is and reads no escaped lines).
    ContentHasher hasher(ChecksumAlgorithm::Xxh128);
    for (const std::string& path : paths) {
        const ProgramResult run = RunProgram({xxh128sum, "--", path}, tree.path("medium"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string hex = hasher.hashPath(tree.path("medium/" + path)).checksum;
        const std::string line = ChecksumManifestLine::Of(hex, path);
        EXPECT_EQ(line.substr(0, 1 + hex.size()), "\\" + run.out.substr(0, hex.size())) << path;
    }
    // And a version that reads coreutils' escaped lines checks the whole manifest.
    if (readsEscapedLines(xxh128sum)) {
        const std::string manifest =
            writeManifest(tree, ChecksumAlgorithm::Xxh128, paths, "all.xxh");
        const ProgramResult run =
            RunProgram({xxh128sum, "--check", "--strict", manifest}, tree.path("medium"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

} // namespace
} // namespace zuzozav::test
