// The folder walk reads the tree ahead on a worker thread. Whatever the tree and the
// settings, and even when the settings change in the middle of a walk, it must leave
// exactly the catalogue a walk without read-ahead leaves: the same records in the same
// order, the same lines, counts and status text.

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "catalogue/CatalogueContext.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/EntryLines.h"
#include "catalogue/FolderWalk.h"
#include "catalogue/MediaSettings.h"
#include "catalogue/ProcessingLog.h"
#include "catalogue/WalkReadAhead.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixLocaleText.h"
#include "platform/SilentPrompts.h"
#include "support/FaultyFileSystem.h"
#include "support/FolderEntries.h"
#include "support/LocaleScope.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zuzozav::test {
namespace {

// Prompts that answer nothing and let a test act at every status change (every entry).
class CountingPrompts final : public SilentPrompts {
public:
    void showStatus(const std::string& text) override {
        statuses.push_back(text);
        if (onStatus) {
            onStatus(statuses.size());
        }
    }

    void reportUnreadable(const std::string& path, int error) override {
        unreadable.push_back(path + ": " + std::to_string(error));
    }

    std::vector<std::string> statuses;
    std::vector<std::string> unreadable;
    std::function<void(std::size_t)> onStatus;
};

// Fixed numbers of I/O threads, and 0: as many as the device calls for.
const unsigned kThreadCounts[] = {1, 2, 8, 0};

struct Settings {
    int processType;
    int excludeHidden;
    int excludeSubFolders;
};

// What a walk leaves behind, as text, to compare whole.
struct WalkResult {
    bool listed = false;
    std::vector<std::string> records;
    std::vector<std::string> reportLines;
    int files = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> statuses;
    std::vector<std::string> unreadable;
};

// Changes a setting in the middle of a walk: at status change `at`, key gets value.
struct MidWalkChange {
    std::size_t at;
    unsigned keyId;
    int value;
};

WalkResult walkTree(const std::string& root, const Settings& s, bool readAhead,
                    const std::vector<MidWalkChange>& changes = {}, unsigned threads = 0) {
    SettingsStore settings("/nonexistent/zuzozav.INI");
    settings.setReadOnly(true);
    const std::string_view section = LoadString(IDS_OPTIONS_SECTION);
    settings.WriteProfileInt(section, LoadString(IDS_KEY_PROCESS_TYPE), s.processType);
    settings.WriteProfileInt(section, LoadString(IDS_KEY_EXCLUDE_HIDDEN), s.excludeHidden);
    settings.WriteProfileInt(section, LoadString(IDS_KEY_EXCLUDE_SUBFOLDERS), s.excludeSubFolders);
    CountingPrompts prompts;
    prompts.onStatus = [&](std::size_t count) {
        for (const MidWalkChange& change : changes) {
            if (change.at == count) {
                settings.WriteProfileInt(section, LoadString(change.keyId), change.value);
            }
        }
    };
    PosixFileSystem fileSystem;
    PosixLocaleText locale;
    CatalogueState state(prompts);
    MediaSettings media(settings);
    media.m_strMediaType = "CD";
    ProcessingLog log;
    const CatalogueContext context{settings, state, media, log, prompts, fileSystem, locale};
    EntryLines lines(context);
    FolderWalk walk(context, lines);
    walk.setReadAhead(readAhead);
    walk.setThreads(threads);

    WalkResult result;
    result.listed = walk.WalkFolder(root);
    for (const auto& record : state.m_arrFolderRecords) {
        std::string text = record->m_strPath + "\n";
        for (const LineList* list : {&record->m_arrFolderLines, &record->m_arrFileLines}) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                text += std::string((*list)[i]) + " @" + std::to_string(list->line(i).nameOffset) +
                        "\n";
            }
        }
        result.records.push_back(text);
    }
    for (std::size_t i = 0; i < state.m_arrReportLines.size(); ++i) {
        result.reportLines.emplace_back(state.m_arrReportLines[i]);
    }
    result.files = state.m_nFileCount;
    result.bytes = state.m_nTotalBytes;
    result.statuses = prompts.statuses;
    result.unreadable = prompts.unreadable;
    return result;
}

void expectSame(const WalkResult& plain, const WalkResult& ahead, const std::string& what) {
    EXPECT_EQ(ahead.listed, plain.listed) << what;
    EXPECT_EQ(ahead.records, plain.records) << what;
    EXPECT_EQ(ahead.reportLines, plain.reportLines) << what;
    EXPECT_EQ(ahead.files, plain.files) << what;
    EXPECT_EQ(ahead.bytes, plain.bytes) << what;
    EXPECT_EQ(ahead.statuses, plain.statuses) << what;
    EXPECT_EQ(ahead.unreadable, plain.unreadable) << what;
}

// Folders nested until their path is too long to open: the walk meets folders that
// cannot be listed.
void makeTooLongChain(const std::string& root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'n');
    for (int level = 0; level < 24; ++level) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        close(openat(fd, "file.txt", O_CREAT | O_WRONLY, 0644));
    }
    close(fd);
}

// A tree with every kind of entry: hidden files and folders, links, a FIFO, odd names,
// empty folders, many entries in one folder, a deep chain and folders too deep to open.
void makeMixedTree(TempTree& tree) {
    tree.makeSmallTree();
    tree.makeOddNames("Odd");
    tree.makeLinks("Links");
    tree.makeDeep("Deep", 40);
    tree.makeSparse("Big");
    tree.fifo("Data/pipe");
    tree.folder("Data/.hidden/inner");
    tree.file("Data/.hidden/inner/x.txt", 3);
    tree.file("Data/.dotfile", 4);
    tree.folder("Empty/Nothing");
    for (int i = 0; i < 1500; ++i) {
        tree.file("Many/file" + std::to_string(i) + ".txt", static_cast<std::uint64_t>(i));
        if (i % 100 == 0) {
            tree.file("Many/sub" + std::to_string(i) + "/f.txt", 1);
            tree.folder("Many/.sub" + std::to_string(i));
        }
    }
    tree.folder("Long");
    makeTooLongChain(tree.path("Long"));
}

TEST(ReadAheadWalkTest, GivesTheCatalogueOfAPlainWalkForEverySetting) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    makeMixedTree(tree);
    for (const int processType : {0, 1}) {
        for (const int excludeHidden : {0, 1}) {
            for (const int excludeSubFolders : {0, 1}) {
                const Settings s{processType, excludeHidden, excludeSubFolders};
                const std::string what = "type " + std::to_string(processType) + " hidden " +
                                         std::to_string(excludeHidden) + " subfolders " +
                                         std::to_string(excludeSubFolders);
                for (const std::string& root :
                     {tree.root(), tree.root() + "/", tree.path("Data"), tree.path("Missing")}) {
                    const WalkResult plain = walkTree(root, s, false);
                    for (const unsigned threads : {1u, 3u, 0u}) {
                        expectSame(plain, walkTree(root, s, true, {}, threads),
                                   what + " " + root + " threads " + std::to_string(threads));
                    }
                }
            }
        }
    }
}

TEST(ReadAheadWalkTest, SettingsChangedInTheMiddleOfAWalkAreFollowed) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    makeMixedTree(tree);
    const std::vector<std::vector<MidWalkChange>> schedules = {
        {{5, IDS_KEY_EXCLUDE_SUBFOLDERS, 1}},
        {{5, IDS_KEY_EXCLUDE_SUBFOLDERS, 1}, {900, IDS_KEY_EXCLUDE_SUBFOLDERS, 0}},
        {{3, IDS_KEY_EXCLUDE_HIDDEN, 0}, {1200, IDS_KEY_EXCLUDE_HIDDEN, 1}},
        {{1, IDS_KEY_EXCLUDE_HIDDEN, 1}, {40, IDS_KEY_EXCLUDE_SUBFOLDERS, 0}},
        {{700, IDS_KEY_PROCESS_TYPE, 0}, {1400, IDS_KEY_EXCLUDE_HIDDEN, 0}},
    };
    const Settings starts[] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0}};
    for (const Settings& s : starts) {
        for (std::size_t k = 0; k < schedules.size(); ++k) {
            expectSame(walkTree(tree.root(), s, false, schedules[k]),
                       walkTree(tree.root(), s, true, schedules[k]),
                       "schedule " + std::to_string(k) + " from hidden " +
                           std::to_string(s.excludeHidden) + " subfolders " +
                           std::to_string(s.excludeSubFolders));
        }
    }
}

std::string describeEntry(const DirectoryEntry& e, int depth) {
    return std::to_string(depth) + "|" + e.longName + "|" + e.shortName + "|" +
           std::to_string(e.attributes) + "|" + std::to_string(static_cast<int>(e.fileType)) + "|" +
           std::to_string(e.size) + "|" + std::to_string(e.mtimeSeconds) + "." +
           std::to_string(e.mtimeNanoseconds);
}

// The entries a walk meets, in order, straight from the file system.
void plainEnumeration(FileSystemPort& fileSystem, const std::string& path,
                      const WalkReadAhead::Rules& rules, int depth, std::vector<std::string>& log) {
    int error = 0;
    auto enumeration = fileSystem.openFolder(path, error);
    if (!enumeration) {
        log.push_back(std::to_string(depth) + " cannot be listed");
        return;
    }
    const FolderEntries entries = ReadFolderEntries(*enumeration);
    EXPECT_TRUE(entries.undescribed.empty()) << path;
    for (const DirectoryEntry& entry : entries.described) {
        if (entry.isFolder() && (entry.longName == "." || entry.longName == "..")) {
            continue;
        }
        log.push_back(describeEntry(entry, depth));
        if (WalkReadAhead::Enters(entry, rules)) {
            plainEnumeration(fileSystem, FolderWalk::SubFolderPath(path, entry.longName), rules,
                             depth + 1, log);
        }
    }
}

// The same from the read-ahead's stream.
void streamEnumeration(WalkReadAhead& stream, int depth, std::vector<std::string>& log) {
    DirectoryEntry entry;
    bool entered = false;
    const WalkReadAhead::Kind opened = stream.next(entry, entered);
    if (opened == WalkReadAhead::Kind::OpenFailed) {
        log.push_back(std::to_string(depth) + " cannot be listed");
        return;
    }
    ASSERT_EQ(opened, WalkReadAhead::Kind::Opened);
    while (stream.next(entry, entered) == WalkReadAhead::Kind::Entry) {
        log.push_back(describeEntry(entry, depth));
        if (entered) {
            streamEnumeration(stream, depth + 1, log);
        }
    }
}

TEST(ReadAheadWalkTest, StreamHoldsThePlainEntriesWhateverTheThreads) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    makeMixedTree(tree);
    PosixFileSystem fileSystem;
    for (const bool hidden : {false, true}) {
        for (const bool subFolders : {false, true}) {
            const WalkReadAhead::Rules rules{hidden, subFolders};
            std::vector<std::string> plain;
            plainEnumeration(fileSystem, tree.root(), rules, 0, plain);
            for (const unsigned threads : kThreadCounts) {
                WalkReadAhead stream(fileSystem, tree.root(), rules, {threads, {}});
                std::vector<std::string> streamed;
                streamEnumeration(stream, 0, streamed);
                EXPECT_EQ(streamed, plain) << "hidden " << hidden << " subfolders " << subFolders
                                           << " threads " << threads;
            }
        }
    }
}

int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir != nullptr && readdir(dir) != nullptr) {
        ++count;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count - 3; // ".", ".." and the one reading
}

// A walk kept one folder open per level of depth: under a low descriptor limit a deep
// chain stopped short, silently. Now no walk needs more descriptors for more depth.
TEST(ReadAheadWalkTest, DepthCostsNoDescriptors) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    constexpr int kDepth = 150;
    std::string chain = "Chain";
    for (int level = 0; level < kDepth; ++level) {
        chain += "/level" + std::to_string(level);
        tree.file(chain + "/leaf/f.txt", 1);
    }
    // A first walk with descriptors to spare: the sanitizers' checks of the types they
    // meet need a pipe the first time, which a tight limit could refuse them.
    walkTree(tree.path("Chain"), {1, 1, 0}, true);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(openDescriptors() + 24);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const Settings s{1, 1, 0};
    const WalkResult plain = walkTree(tree.path("Chain"), s, false);
    std::vector<WalkResult> ahead;
    for (const unsigned threads : kThreadCounts) {
        ahead.push_back(walkTree(tree.path("Chain"), s, true, {}, threads));
    }
    PosixFileSystem fileSystem;
    std::vector<std::string> streamed;
    {
        WalkReadAhead stream(fileSystem, tree.path("Chain"), {true, false}, {4, {}});
        streamEnumeration(stream, 0, streamed);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(plain.records.size(), static_cast<std::size_t>(kDepth * 2 + 1));
    for (const WalkResult& result : ahead) {
        expectSame(plain, result, "tight descriptor limit");
    }
    for (const std::string& line : streamed) {
        EXPECT_EQ(line.find("cannot be listed"), std::string::npos) << line;
    }
}

// While the walk waited for one slow folder, the other threads read the whole rest of the
// tree into memory: the bound on entries read ahead held only while the walk did not wait.
TEST(ReadAheadWalkTest, MemoryStaysBoundedBehindASlowFolder) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    tree.folder("Top/a");
    tree.folder("Top/b");
    // The walk meets first whichever the folder read gives first: that one is slow, and
    // the large hot tree lies in the other, beside it.
    std::vector<std::string> order;
    {
        PosixFileSystem real;
        int error = 0;
        auto top = real.openFolder(tree.path("Top"), error);
        ASSERT_TRUE(top);
        std::string name;
        EntryType type;
        while (top->nextName(name, type)) {
            if (!IsDotOrDotDot(name)) {
                order.push_back(name);
            }
        }
    }
    ASSERT_EQ(order.size(), 2u);
    const std::size_t hotEntries = WalkReadAhead::EntriesAheadBound() * 2;
    for (std::size_t i = 0; i < hotEntries; ++i) {
        const std::string folder = "Top/" + order[1] + "/d" + std::to_string(i / 1000);
        if (i % 1000 == 0) {
            tree.folder(folder);
        }
        const int file =
            open(tree.path(folder + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(file, 0);
        close(file);
    }
    tree.file("Top/" + order[0] + "/slow.txt", 1);
    PosixFileSystem plainFileSystem;
    const WalkReadAhead::Rules rules{false, false};
    std::vector<std::string> plain;
    plainEnumeration(plainFileSystem, tree.path("Top"), rules, 0, plain);
    for (const unsigned threads : {2u, 4u, 8u}) {
        FaultyFileSystem fileSystem;
        fileSystem.heldFolder = FolderWalk::SubFolderPath(tree.path("Top"), order[0]);
        WalkReadAhead stream(fileSystem, tree.path("Top"), rules, {threads, {}});
        // Lets the slow folder go once every other thread has stopped for want of a unit
        // it may run: with the bound kept, at once; without it, after the hot tree.
        std::thread releaser([&] {
            fileSystem.waitUntilHeld();
            while (stream.threadsWaiting() + 1 < threads) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            fileSystem.releaseHeld();
        });
        std::vector<std::string> streamed;
        streamEnumeration(stream, 0, streamed);
        releaser.join();
        EXPECT_EQ(streamed, plain) << threads << " threads";
        // Each thread may have taken one chunk while within the bound, and one more may run
        // for the walk.
        EXPECT_LE(stream.peakEntriesAhead(), WalkReadAhead::EntriesAheadBound() +
                                                 (threads + 1) * WalkReadAhead::ChunkEntries())
            << threads << " threads";
    }
}

// A parent's chunk held its sub-folder and the sub-folder its parent: a walk ended early
// kept every folder read ahead, and their descriptors, until the program ended.
TEST(ReadAheadWalkTest, AWalkEndedEarlyGivesBackEveryDescriptor) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    makeMixedTree(tree);
    for (int level = 0; level < 30; ++level) {
        for (int i = 0; i < 40; ++i) {
            tree.file("Wide/d" + std::to_string(level) + "/e" + std::to_string(i) + "/f.txt", 1);
        }
    }
    PosixFileSystem fileSystem;
    const int before = openDescriptors();
    // Pieces read before the walk is dropped: none, a few, into the middle of the tree.
    for (const int pieces : {0, 1, 5, 200, 3000}) {
        for (const unsigned threads : kThreadCounts) {
            {
                WalkReadAhead stream(fileSystem, tree.root(), {false, false}, {threads, {}});
                DirectoryEntry entry;
                bool entered = false;
                for (int i = 0; i < pieces; ++i) {
                    stream.next(entry, entered);
                }
            }
            EXPECT_EQ(openDescriptors(), before) << pieces << " pieces read, threads " << threads;
        }
    }
}

// A folder with more than one chunk of entries stayed open until its last chunk was read,
// so a chain of large folders cost a descriptor per level and, under a low limit, folders
// deep in it could not be listed where the plain walk lists them.
TEST(ReadAheadWalkTest, AChainOfLargeFoldersCostsNoDescriptorPerLevel) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    constexpr int kLevels = 100;
    constexpr int kEntries = 2000;
    tree.folder("Chain");
    int fd = open(tree.path("Chain").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kLevels; ++level) {
        for (int i = 0; i < kEntries - 1; ++i) {
            const std::string name = "f" + std::to_string(i);
            const int file = openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(file, 0);
            close(file);
        }
        ASSERT_EQ(mkdirat(fd, "sub", 0755), 0);
        const int child = openat(fd, "sub", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    close(fd);
    const Settings s{1, 1, 0};
    const WalkResult plain = walkTree(tree.path("Chain"), s, false);
    ASSERT_EQ(plain.records.size(), static_cast<std::size_t>(kLevels + 1));
    ASSERT_TRUE(plain.unreadable.empty());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_LT(openDescriptors(), 24) << "the test program itself holds too many descriptors";
    rlimit tight = saved;
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<WalkResult> ahead;
    for (const unsigned threads : {1u, 2u, 6u, 0u}) {
        ahead.push_back(walkTree(tree.path("Chain"), s, true, {}, threads));
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const WalkResult& result : ahead) {
        expectSame(plain, result, "a chain of large folders under 64 descriptors");
    }
}

// Sub-folders are opened relative to their parent; a path of 4096 bytes or more still
// cannot be listed, as when the whole path is opened, and one of 4095 still can.
TEST(ReadAheadWalkTest, PathLengthLimitHoldsForFoldersOpenedFromTheirParent) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    tree.folder("Edge");
    std::string path = tree.path("Edge");
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    while (4095 - path.size() - 1 > 254) {
        const std::string name(200, 'a');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        path += "/" + name;
    }
    const std::size_t last = 4095 - path.size() - 1;
    for (const std::string& name : {std::string(last, 'x'), std::string(last + 1, 'y')}) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(child, 0);
        close(openat(child, "f", O_CREAT | O_WRONLY, 0644));
        close(child);
    }
    close(fd);
    for (const int processType : {0, 1}) {
        const Settings s{processType, 1, 0};
        const WalkResult plain = walkTree(tree.path("Edge"), s, false);
        expectSame(plain, walkTree(tree.path("Edge"), s, true), "edge of the path length");
        if (processType == 1) {
            // The 4095-byte folder has its record; the 4096-byte one has none.
            std::size_t longest = 0;
            for (const std::string& record : plain.records) {
                longest = std::max(longest, record.find('\n'));
            }
            EXPECT_EQ(longest, 4095u);
        }
    }
}

// Threads that cannot be started (EAGAIN: too many processes) are done without: the walk
// goes on with those there are, or reads for itself with none, and tries no more.
TEST(ReadAheadWalkTest, ThreadsThatCannotBeStartedAreDoneWithout) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    makeMixedTree(tree);
    PosixFileSystem fileSystem;
    const WalkReadAhead::Rules rules{false, false};
    std::vector<std::string> plain;
    plainEnumeration(fileSystem, tree.root(), rules, 0, plain);
    for (const unsigned startable : {0u, 1u, 3u}) {
        for (const unsigned threads : {1u, 4u, 0u}) {
            // Asked for from the walk's threads, under its lock: atomic, to be read here.
            std::atomic<unsigned> calls = 0;
            std::atomic<unsigned> started = 0;
            WalkReadAhead::Options options;
            options.threads = threads;
            options.startThread = [&](std::function<void()> body) {
                ++calls;
                if (started == startable) {
                    throw std::system_error(EAGAIN, std::generic_category());
                }
                ++started;
                return std::thread(std::move(body));
            };
            const std::string what = std::to_string(startable) + " of " + std::to_string(threads);
            WalkReadAhead stream(fileSystem, tree.root(), rules, options);
            std::vector<std::string> streamed;
            streamEnumeration(stream, 0, streamed);
            EXPECT_EQ(streamed, plain) << what;
            EXPECT_EQ(stream.threadsStarted(), started.load()) << what;
            // After the first refusal no thread is asked for again.
            EXPECT_LE(calls.load(), startable + 1) << what;
            if (threads != 0) {
                // A fixed number is asked for at once, until one is refused.
                EXPECT_EQ(calls.load(), std::min(threads, startable + 1)) << what;
            }
        }
    }
}

} // namespace
} // namespace zuzozav::test
