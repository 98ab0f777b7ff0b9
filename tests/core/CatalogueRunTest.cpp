#include "app/StringTable.h"
#include "support/SessionFixture.h"

#include <cerrno>
#include <filesystem>

namespace zuzozav::test {
namespace {

class CatalogueRunTest : public SessionFixture {
protected:
    CatalogueRunTest() {
        setOption(IDS_KEY_EXPORT_DATA, 0); // keep what a run built, to look at it
    }
    void useReport() { setOption(IDS_KEY_PROCESS_TYPE, 0); }
    bool shown(const std::string& text) const {
        for (const ShownMessage& message : prompts.messages) {
            if (message.text == text) {
                return true;
            }
        }
        return false;
    }
    const CatalogueState& state() const { return session->state(); }
};

TEST_F(CatalogueRunTest, OneDroppedFileMakesTheDropFolderRecordAndSorts) {
    tree.file("Data/a.txt", 5);
    drop({"Data/a.txt"});
    EXPECT_EQ(recordPaths(), (std::vector<std::string>{upperRoot() + "/DATA"}));
    EXPECT_EQ(state().m_arrFolderRecords[0]->m_arrFileLines.size(), 1u);
    EXPECT_EQ(state().m_bSaved, 0);
    EXPECT_EQ(state().m_bBusy, 0);
    EXPECT_EQ(prompts.waitCursorDepth, 0);
    EXPECT_EQ(prompts.controlsEnabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(prompts.exportEnabled);
    EXPECT_EQ(state().m_strStatus, "Data can now be exported");
}

TEST_F(CatalogueRunTest, DroppedFolderRecordsComeBeforeTheDropFolderRecord) {
    tree.makeSmallTree();
    session->setSortStarter([] {}); // look at the order as built
    drop({"Data/Sub", "Data/a.txt"});
    EXPECT_EQ(recordPaths(),
              (std::vector<std::string>{upperRoot() + "/DATA/SUB", upperRoot() + "/DATA"}));
    const CFolderRecord& dropRecord = *state().m_arrFolderRecords[1];
    EXPECT_EQ(dropRecord.m_arrFolderLines.size(), 1u); // Sub
    EXPECT_EQ(dropRecord.m_arrFileLines.size(), 1u);   // a.txt
}

TEST_F(CatalogueRunTest, DriveRootDropWalksEveryPathWithoutLinesOfItsOwn) {
    tree.makeSmallTree();
    session->setSortStarter([] {});
    setOption(IDS_KEY_EXCLUDE_SUBFOLDERS, 1);
    drop({"Data/", "Data/a.txt"});
    // The root is still walked one level deep; the file contributes nothing.
    EXPECT_EQ(recordPaths(), (std::vector<std::string>{upperRoot() + "/DATA/"}));
    EXPECT_EQ(state().m_arrFolderRecords[0]->m_arrFolderLines.size(), 1u);
    EXPECT_EQ(state().m_nFileCount, 2);
}

TEST_F(CatalogueRunTest, FileSystemRootDropMakesRecordSlash) {
    EXPECT_EQ(CatalogueRun::DropFolderPath("/x.txt"), "/");
    EXPECT_EQ(CatalogueRun::DropFolderPath("/data/Letters"), "/data");
}

TEST_F(CatalogueRunTest, ExcludedSubFoldersOfAnOrdinaryDrop) {
    tree.makeSmallTree();
    setOption(IDS_KEY_EXCLUDE_SUBFOLDERS, 1);
    drop({"Data"});
    EXPECT_EQ(recordPaths(), (std::vector<std::string>{upperRoot()}));
    EXPECT_EQ(state().m_arrFolderRecords[0]->m_arrFolderLines.size(), 1u);

    useReport();
    prompts.messages.clear();
    drop({"Data"});
    EXPECT_TRUE(shown("No files to process!"));
    EXPECT_EQ(prompts.messages.back().caption, "Drop Files");
}

TEST_F(CatalogueRunTest, HiddenDroppedItemsAreSkipped) {
    tree.file("Data/.secret", 3);
    setOption(IDS_KEY_EXCLUDE_EMPTY, 1);
    drop({"Data/.secret"});
    EXPECT_TRUE(shown("No files to process!"));
    EXPECT_EQ(state().m_bSaved, 1);
    EXPECT_EQ(state().m_bBusy, 0);
    EXPECT_EQ(prompts.waitCursorDepth, 0);

    setOption(IDS_KEY_EXCLUDE_EMPTY, 0);
    prompts.messages.clear();
    drop({"Data/.secret"});
    EXPECT_FALSE(shown("No files to process!"));
    EXPECT_TRUE(state().m_arrFolderRecords.empty());
    EXPECT_EQ(state().m_bSaved, 0);
}

TEST_F(CatalogueRunTest, UnsavedDataQuestionNoKeepsEverything) {
    tree.makeSmallTree();
    drop({"Data/a.txt"});
    session->log().AppendToLog("old log");
    prompts.yesNoAnswers = {MessageBoxAnswer::No};
    drop({"Data/b.txt"});
    EXPECT_EQ(prompts.messages.back().text, "You have unsaved data!  Overwrite?");
    EXPECT_EQ(prompts.messages.back().caption, "Warning!");
    EXPECT_EQ(state().m_nFileCount, 1);
    EXPECT_EQ(session->log().text(), "old log");
    EXPECT_EQ(state().m_bSaved, 0);
}

TEST_F(CatalogueRunTest, YesThenCancelInSettingsLeavesAnEmptyCatalogue) {
    tree.makeSmallTree();
    drop({"Data/a.txt"});
    useReport();
    prompts.settingsOk = false;
    drop({"Data/b.txt"});
    EXPECT_EQ(prompts.settingsDialogs, 1);
    EXPECT_TRUE(state().m_arrFolderRecords.empty());
    EXPECT_EQ(state().m_nFileCount, 0);
    EXPECT_EQ(state().m_bSaved, 1);
    EXPECT_EQ(state().m_bBusy, 0);
    EXPECT_TRUE(session->log().IsLogEmpty());
}

TEST_F(CatalogueRunTest, MultipleArchivesNumberFoldersAndLogThem) {
    tree.folder("A");
    tree.file("A/a1.txt", 1);
    tree.folder("B");
    tree.file("B/b1.txt", 2);
    tree.file("loose.txt", 3);
    useReport();
    drop({"A", "loose.txt", "B"});
    const std::string expectedLog = "CD01-01\t" + tree.path("A") + "\r\nCD01-02\t" + tree.path("B");
    EXPECT_EQ(session->log().text(), expectedLog);
    const LineList& lines = state().m_arrReportLines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("\tCD01-01")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("loose.txt\t") && lines[1].ends_with("\tCD01-02")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("\tCD01-02")) << lines[2];
    EXPECT_EQ(store.GetProfileInt("Zuzozav Options", "ZuzozavNumber", 0), 3);
    EXPECT_EQ(store.GetProfileString("Zuzozav Options", "MediaType"), "CD");
    EXPECT_TRUE(prompts.exportEnabled);
    EXPECT_EQ(state().m_strStatus, "Data can now be exported");
}

TEST_F(CatalogueRunTest, SingleArchiveKeepsTheNumberAndTheLogEmpty) {
    tree.folder("A");
    tree.file("A/a1.txt", 1);
    useReport();
    prompts.onSettings = [](MediaSettings& media) {
        media.m_bMultipleZuzozav = 0;
        media.m_nMediaNumber = 123;
    };
    drop({"A"});
    EXPECT_TRUE(session->log().IsLogEmpty());
    EXPECT_TRUE(state().m_arrReportLines[0].ends_with("\tCD123-01"));
    EXPECT_EQ(store.GetProfileInt("Zuzozav Options", "ZuzozavNumber", 0), 1);
}

TEST_F(CatalogueRunTest, DriveRootReportLogsAFileThatCannotBeWalked) {
    tree.folder("A");
    tree.file("A/a1.txt", 1);
    tree.file("loose.txt", 3);
    useReport();
    drop({"A/", "loose.txt"});
    EXPECT_EQ(state().m_arrReportLines.size(), 1u);
    EXPECT_EQ(session->log().text(),
              "CD01-01\t" + tree.path("A/") + "\r\nCD01-02\t" + tree.path("loose.txt"));
}

TEST_F(CatalogueRunTest, MissingPathStopsTheRunQuietlyKeepingEarlierItems) {
    tree.file("a.txt", 1);
    drop({"a.txt", "gone.txt", "a.txt"});
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(state().m_nFileCount, 1);
    EXPECT_EQ(state().m_bSaved, 1);
    EXPECT_EQ(state().m_bBusy, 0);
    EXPECT_EQ(prompts.waitCursorDepth, 0);
    EXPECT_FALSE(prompts.exportEnabled);
}

// A dropped path that was there when the drop began but is gone (or out of reach) when
// its turn comes stopped the run with nothing to tell the front end which it was.
TEST_F(CatalogueRunTest, PathGoneWhenItsTurnComesStopsTheRunAndSaysWhich) {
    tree.file("a.txt", 1);
    tree.file("later/b.txt", 2);
    tree.file("c.txt", 3);
    fileSystem.beforeLookup = [&](const std::string& path) {
        if (path == tree.path("later")) {
            std::filesystem::rename(path, tree.path("later.away"));
        }
    };
    drop({"a.txt", "later", "c.txt"});
    ASSERT_TRUE(session->stoppedAt());
    EXPECT_EQ(session->stoppedAt()->index, 1u);
    EXPECT_EQ(session->stoppedAt()->error, ENOENT);
    EXPECT_EQ(state().m_bSaved, 1);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(prompts.unreadable.empty());

    fileSystem.lookupFaults[tree.path("c.txt")] = EACCES;
    drop({"a.txt", "c.txt"});
    ASSERT_TRUE(session->stoppedAt());
    EXPECT_EQ(session->stoppedAt()->index, 1u);
    EXPECT_EQ(session->stoppedAt()->error, EACCES);

    drop({"a.txt"});
    EXPECT_FALSE(session->stoppedAt());
    EXPECT_EQ(state().m_bSaved, 0);
}

// A run that stopped early used to leave its records for the next drop to list again.
TEST_F(CatalogueRunTest, NextDropDoesNotListWhatAStoppedRunLeftBehind) {
    tree.file("a.txt", 1);
    tree.file("b.txt", 2);
    drop({"a.txt", "gone.txt"});
    drop({"b.txt"});
    ASSERT_EQ(state().m_arrFolderRecords.size(), 1u);
    EXPECT_EQ(state().m_arrFolderRecords[0]->m_arrFileLines.size(), 1u);
    EXPECT_EQ(state().m_nFileCount, 1);
}

TEST_F(CatalogueRunTest, AutomaticExportOfAReportRunsInsideTheDrop) {
    tree.file("a.txt", 1);
    useReport();
    setOption(IDS_KEY_EXPORT_DATA, 1);
    prompts.exportPaths.push_back(tree.path("report.txt"));
    drop({"a.txt"});
    EXPECT_EQ(ReadFile(tree.path("report.txt")), "a.txt\t1\t03/05/24\t14:07:09\tCD01-01\r\n");
    EXPECT_EQ(state().m_bSaved, 1);
    EXPECT_EQ(prompts.opened, (std::vector<std::string>{tree.path("report.txt")}));
}

} // namespace
} // namespace zuzozav::test
