// The walk entered a sub-folder swapped for a link between its description and its open,
// and walked a bind mount of a folder inside itself as one more copy of the tree, saying
// nothing: a catalogue could list a tree it was not given. Now a sub-folder is entered
// only as it was described, and a folder on the walk's current path is not entered again;
// both are named, the same with and without read-ahead and for any number of threads.

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "catalogue/CatalogueContext.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/EntryLines.h"
#include "catalogue/FolderWalk.h"
#include "catalogue/MediaSettings.h"
#include "catalogue/ProcessingLog.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixLocaleText.h"
#include "platform/SilentPrompts.h"
#include "support/ChildText.h"
#include "support/FaultyFileSystem.h"
#include "support/LocaleScope.h"
#include "support/PrivateMounts.h"
#include "support/TempTree.h"
#include "support/WalkedListing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;

using Walked = WalkedListing;

// The walks compared: without read-ahead, then read ahead by these numbers of threads.
struct WalkKind {
    bool readAhead;
    unsigned threads;
};
constexpr WalkKind kWalkKinds[] = {{false, 0}, {true, 1}, {true, 2}, {true, 6}, {true, 0}};

std::string kindName(const WalkKind& kind) {
    return kind.readAhead ? "read ahead by " + std::to_string(kind.threads) : "plain";
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Runs body in a child process and gives what it returned, or fails the test (with
// what the child said) when it could not finish. For mounts: the child's are its own.
std::string inChild(const std::function<std::string()>& body) {
    const ChildText child = RunForText(body);
    EXPECT_TRUE(child.finished) << child.text;
    return child.text;
}

// Strings through a pipe: each as its size, a newline, then its bytes.
void pack(std::string& out, const std::vector<std::string>& texts) {
    out += std::to_string(texts.size()) + "\n";
    for (const std::string& text : texts) {
        out += std::to_string(text.size()) + "\n" + text;
    }
}

std::vector<std::string> unpack(std::string_view& in) {
    const auto number = [&in] {
        const std::size_t end = in.find('\n');
        const std::size_t value = std::stoul(std::string(in.substr(0, end)));
        in.remove_prefix(end + 1);
        return value;
    };
    std::vector<std::string> texts(number());
    for (std::string& text : texts) {
        const std::size_t size = number();
        text = in.substr(0, size);
        in.remove_prefix(size);
    }
    return texts;
}

// --- The port: a sub-folder opens only as described. ---

// In root: Top/Sub/{inner.txt, Deeper/deep.txt}, Top/top.txt, Other/other.txt,
// Private/secret.txt; made afresh, at the same path, for every walk compared.
void makeSwapTree(const std::string& root) {
    fs::remove_all(root);
    for (const auto& [relative, size] :
         std::vector<std::pair<std::string, int>>{{"Top/Sub/inner.txt", 1},
                                                  {"Top/Sub/Deeper/deep.txt", 4},
                                                  {"Top/top.txt", 5},
                                                  {"Other/other.txt", 2},
                                                  {"Private/secret.txt", 3}}) {
        const fs::path path = fs::path(root) / relative;
        fs::create_directories(path.parent_path());
        const int fd = creat(path.c_str(), 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    const timespec times[2] = {{kFixtureTime, 0}, {kFixtureTime, 0}};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
}

// What may happen to Top/Sub between its description and its open.
struct Swap {
    std::string what;
    std::function<void(const fs::path& root)> apply;
    int error; ///< of opening it afterwards
};

const std::vector<Swap>& swaps() {
    static const std::vector<Swap> table = {
        {"nothing happens", [](const fs::path&) {}, 0},
        {"a link to another tree takes its place",
         [](const fs::path& root) {
             fs::rename(root / "Top/Sub", root / "Sub.away");
             fs::create_directory_symlink(root / "Private", root / "Top/Sub");
         },
         kErrorFolderReplaced},
        {"a relative link takes its place",
         [](const fs::path& root) {
             fs::rename(root / "Top/Sub", root / "Sub.away");
             fs::create_directory_symlink("../Private", root / "Top/Sub");
         },
         kErrorFolderReplaced},
        {"another folder is renamed into its place",
         [](const fs::path& root) {
             fs::rename(root / "Top/Sub", root / "Sub.away");
             fs::rename(root / "Private", root / "Top/Sub");
         },
         kErrorFolderReplaced},
        {"a file takes its place",
         [](const fs::path& root) {
             fs::rename(root / "Top/Sub", root / "Sub.away");
             close(creat((root / "Top/Sub").c_str(), 0644));
         },
         kErrorFolderReplaced},
        {"it is gone",
         [](const fs::path& root) { fs::rename(root / "Top/Sub", root / "Sub.away"); }, ENOENT},
    };
    return table;
}

TEST(TreeBoundaryTest, SubFolderOpensOnlyAsItWasDescribed) {
    PosixFileSystem fileSystem;
    for (const Swap& swap : swaps()) {
        for (const bool fromParent : {true, false}) {
            TempTree tree;
            makeSwapTree(tree.root());
            int error = 0;
            const auto top = fileSystem.openFolder(tree.path("Top"), error);
            ASSERT_TRUE(top) << error;
            DirectoryEntry sub;
            ASSERT_EQ(top->describe("Sub", EntryType{}, sub), 0);
            swap.apply(tree.root());
            error = -7;
            const std::string path = tree.path("Top/Sub");
            const auto opened =
                fromParent ? top->openChild("Sub", path, sub.identity, error)
                           : fileSystem.openSubFolder(path, sub.identity, top->identity(), error);
            const std::string context =
                swap.what + (fromParent ? ", from its parent" : ", by path");
            EXPECT_EQ(error, swap.error) << context;
            EXPECT_EQ(opened != nullptr, swap.error == 0) << context;
            if (opened) {
                EXPECT_EQ(opened->identity(), sub.identity) << context;
            }
        }
    }
}

// A folder opened by its path (as the walk without read-ahead opens every sub-folder)
// after a folder above it was swapped for a link: where the path leads is not the folder
// described.
TEST(TreeBoundaryTest, SubFolderReachedThroughALinkSwappedInAboveIsNotOpened) {
    PosixFileSystem fileSystem;
    TempTree tree;
    tree.file("Top/Mid/Sub/inner.txt", 1);
    tree.file("Decoy/Sub/secret.txt", 2);
    int error = 0;
    const auto mid = fileSystem.openFolder(tree.path("Top/Mid"), error);
    ASSERT_TRUE(mid) << error;
    DirectoryEntry sub;
    ASSERT_EQ(mid->describe("Sub", EntryType{}, sub), 0);
    fs::rename(tree.path("Top/Mid"), tree.path("Mid.away"));
    fs::create_directory_symlink(tree.path("Decoy"), tree.path("Top/Mid"));
    EXPECT_FALSE(
        fileSystem.openSubFolder(tree.path("Top/Mid/Sub"), sub.identity, mid->identity(), error));
    EXPECT_EQ(error, kErrorFolderReplaced);
}

// --- The walks: a swapped sub-folder is named and left out. ---

TEST(TreeBoundaryTest, SubFolderSwappedBeforeItIsOpenedIsNamedAndLeftOutByEveryWalk) {
    LocaleScope scope("C.UTF-8");
    TempTree base;
    const std::string root = base.path("run");
    const std::string target = root + "/Top/Sub";
    for (const Swap& swap : swaps()) {
        std::optional<Walked> plain;
        for (const WalkKind& kind : kWalkKinds) {
            makeSwapTree(root);
            FaultyFileSystem fileSystem;
            std::atomic<bool> swapped = false;
            fileSystem.beforeSubFolderOpen = [&](const std::string& path) {
                if (path == target && !swapped.exchange(true)) {
                    swap.apply(root);
                }
            };
            const Walked walked =
                WalkListing(fileSystem, root + "/Top", kind.readAhead, kind.threads);
            const std::string context = swap.what + ", " + kindName(kind);
            EXPECT_TRUE(swapped) << context;
            EXPECT_FALSE(walked.lists("SECRET.TXT")) << context;
            EXPECT_TRUE(walked.lists("SUB")) << context; // its line, as it was described
            EXPECT_TRUE(walked.lists("TOP.TXT")) << context;
            if (swap.error == 0) {
                EXPECT_TRUE(walked.reports.empty()) << context;
                EXPECT_TRUE(walked.lists("DEEP.TXT")) << context;
            } else {
                EXPECT_EQ(walked.reports,
                          std::vector<std::string>{target + ": " + std::to_string(swap.error)})
                    << context;
                EXPECT_FALSE(walked.hasRecord(upper(target))) << context;
                EXPECT_FALSE(walked.lists("INNER.TXT")) << context;
            }
            if (!plain) {
                plain = walked;
            } else {
                EXPECT_EQ(walked, *plain) << context;
            }
        }
    }
}

// --- Mounts, in a mount namespace of the test's own. ---

// In a child with mounts of its own, runs mount (it gives why it could not, or nothing),
// then body, and gives what body returned; nothing, with why in refused, when this
// machine gives no mounts.
std::optional<std::string> withOwnMounts(const std::function<std::string()>& mount,
                                         const std::function<std::string()>& body,
                                         std::string& refused) {
    refused = PrivateMounts::WhyUnavailable();
    if (!refused.empty()) {
        return std::nullopt;
    }
    std::string text = inChild([&]() -> std::string {
        std::string why = PrivateMounts::Enter();
        if (why.empty()) {
            why = mount();
        }
        return why.empty() ? "ok\n" + body() : "refused\n" + why;
    });
    if (!text.starts_with("ok\n")) {
        refused = text.starts_with("refused\n") ? text.substr(8) : text;
        return std::nullopt;
    }
    return text.substr(3);
}

// The walks of root in every kind, packed.
std::string walkEveryKind(const std::string& root) {
    std::string out;
    PosixFileSystem fileSystem;
    for (const WalkKind& kind : kWalkKinds) {
        const Walked walked = WalkListing(fileSystem, root, kind.readAhead, kind.threads);
        pack(out, walked.records);
        pack(out, walked.reports);
    }
    return out;
}

std::vector<Walked> unpackWalks(std::string_view in) {
    std::vector<Walked> walks;
    for (std::size_t i = 0; i < std::size(kWalkKinds) && !in.empty(); ++i) {
        Walked walked;
        walked.records = unpack(in);
        walked.reports = unpack(in);
        walks.push_back(walked);
    }
    return walks;
}

// t bind-mounted on t/a/b/mnt (a loop to the top) and t/a on t/a/c/back (to a folder
// between), and t/x/y on t/z/ycopy: the same folder twice, but not inside itself.
TEST(TreeBoundaryTest, FolderInsideItselfIsNotEnteredAgainAndIsNamed) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    tree.file("t/a/f.txt", 1);
    tree.folder("t/a/b/mnt");
    tree.folder("t/a/c/back");
    tree.file("t/x/y/in-y.txt", 2);
    tree.folder("t/z/ycopy");
    const std::string t = tree.path("t");
    std::string refused;
    const std::optional<std::string> text = withOwnMounts(
        [&] {
            std::string why = PrivateMounts::Bind(t, t + "/a/b/mnt");
            if (why.empty()) {
                why = PrivateMounts::Bind(t + "/a", t + "/a/c/back");
            }
            return why.empty() ? PrivateMounts::Bind(t + "/x/y", t + "/z/ycopy") : why;
        },
        [&] { return walkEveryKind(t); }, refused);
    if (!text) {
        GTEST_SKIP() << "no mounts of the test's own here: " << refused;
    }
    const std::vector<Walked> walks = unpackWalks(*text);
    ASSERT_EQ(walks.size(), std::size(kWalkKinds));
    const Walked& plain = walks[0];
    const std::string loop = ": " + std::to_string(kErrorFileSystemLoop);
    std::vector<std::string> reports = plain.reports;
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{t + "/a/b/mnt" + loop, t + "/a/c/back" + loop}));
    EXPECT_TRUE(plain.lists("MNT"));
    EXPECT_TRUE(plain.lists("BACK"));
    EXPECT_FALSE(plain.hasRecord(upper(t + "/a/b/mnt")));
    EXPECT_FALSE(plain.hasRecord(upper(t + "/a/c/back")));
    // A folder met twice, but never inside itself, is walked twice.
    EXPECT_TRUE(plain.hasRecord(upper(t + "/z/ycopy")));
    EXPECT_TRUE(plain.hasRecord(upper(t + "/x/y")));
    EXPECT_EQ(plain.records.size(), 8u); // t, a, a/b, a/c, x, x/y, z, z/ycopy
    for (std::size_t i = 1; i < walks.size(); ++i) {
        EXPECT_EQ(walks[i], plain) << kindName(kWalkKinds[i]);
    }
}

// A file system mounted on a folder after its description (as an automount is when the
// folder is opened) is walked; one reached through a link swapped in above the folder
// is not (see SubFolderReachedThroughALinkSwappedInAboveIsNotOpened).
TEST(TreeBoundaryTest, FileSystemMountedOnAFolderSinceItsDescriptionIsWalked) {
    TempTree tree;
    tree.folder("Top/Mid/Auto");
    tree.folder("Decoy/Auto");
    const std::string top = tree.path("Top");
    std::string refused;
    const std::optional<std::string> text = withOwnMounts(
        [&] { return PrivateMounts::MountEmpty(tree.path("Decoy/Auto")); },
        [&]() -> std::string {
            PosixFileSystem fileSystem;
            int error = 0;
            const auto mid = fileSystem.openFolder(top + "/Mid", error);
            DirectoryEntry automount;
            if (!mid || mid->describe("Auto", EntryType{}, automount) != 0) {
                return "Top/Mid/Auto cannot be described";
            }
            std::string out;
            if (const std::string failed = PrivateMounts::MountEmpty(top + "/Mid/Auto");
                !failed.empty()) {
                return failed;
            }
            const auto fromParent =
                mid->openChild("Auto", top + "/Mid/Auto", automount.identity, error);
            out += "from its parent: " + std::to_string(error) + "\n";
            const auto byPath = fileSystem.openSubFolder(top + "/Mid/Auto", automount.identity,
                                                         mid->identity(), error);
            out += "by path: " + std::to_string(error) + "\n";
            // The same, with Mid swapped for a link to a folder whose Auto is a mount too.
            fs::rename(top + "/Mid", tree.path("Mid.away"));
            fs::create_directory_symlink(tree.path("Decoy"), top + "/Mid");
            const auto throughLink = fileSystem.openSubFolder(top + "/Mid/Auto", automount.identity,
                                                              mid->identity(), error);
            out += "through a link: " + std::to_string(error) + "\n";
            return out;
        },
        refused);
    if (!text) {
        GTEST_SKIP() << "no mounts of the test's own here: " << refused;
    }
    EXPECT_EQ(*text, "from its parent: 0\nby path: 0\nthrough a link: " +
                         std::to_string(kErrorFolderReplaced) + "\n");
}

} // namespace
} // namespace zuzozav::test
