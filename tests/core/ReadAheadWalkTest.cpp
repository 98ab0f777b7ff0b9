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
#include "platform/PosixFileSystem.h"
#include "platform/PosixLocaleText.h"
#include "platform/PromptsPort.h"
#include "support/LocaleScope.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

// Prompts that answer nothing and let a test act at every status change (every entry).
class CountingPrompts final : public PromptsPort {
public:
    MessageBoxAnswer messageBox(const std::string&, const std::string&, MessageBoxKind) override {
        return MessageBoxAnswer::Ok;
    }
    bool runSettingsDialog(MediaSettings&) override { return true; }
    std::optional<std::string> askExportPath(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void showStatus(const std::string& text) override {
        statuses.push_back(text);
        if (onStatus) {
            onStatus(statuses.size());
        }
    }
    void setExportEnabled(bool) override {}
    void setControlsEnabled(bool) override {}
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void bringToForeground() override {}
    void openWithShell(const std::string&) override {}
    void sleep(std::uint32_t) override {}

    std::vector<std::string> statuses;
    std::function<void(std::size_t)> onStatus;
};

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
};

// Changes a setting in the middle of a walk: at status change `at`, key gets value.
struct MidWalkChange {
    std::size_t at;
    unsigned keyId;
    int value;
};

WalkResult walkTree(const std::string& root, const Settings& s, bool readAhead,
                    const std::vector<MidWalkChange>& changes = {}) {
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
    return result;
}

void expectSame(const WalkResult& plain, const WalkResult& ahead, const std::string& what) {
    EXPECT_EQ(ahead.listed, plain.listed) << what;
    EXPECT_EQ(ahead.records, plain.records) << what;
    EXPECT_EQ(ahead.reportLines, plain.reportLines) << what;
    EXPECT_EQ(ahead.files, plain.files) << what;
    EXPECT_EQ(ahead.bytes, plain.bytes) << what;
    EXPECT_EQ(ahead.statuses, plain.statuses) << what;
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
                    expectSame(walkTree(root, s, false), walkTree(root, s, true),
                               what + " " + root);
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

} // namespace
} // namespace zuzozav::test
