// Stopping a run part way at the user's request: the stop itself, a walk held up in the file
// system (its read-ahead is not waited for), a drop of files stopped between two paths, the
// sort and the export; each undoes exactly what it had begun.

#include "catalogue/RunStop.h"
#include "app/StringTable.h"
#include "catalogue/WalkReadAhead.h"
#include "support/SessionFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zuzozav::test {
namespace {

TEST(RunStop, CountsOnlyWhileWorkIsUnderWayAndIsClearedForTheNext) {
    RunStop stop;
    int polled = 0;
    stop.request(); // nothing under way: not heard
    EXPECT_FALSE(stop.requested());
    EXPECT_NO_THROW(stop.check());
    {
        const RunStop::Scope outer(stop);
        EXPECT_TRUE(stop.active());
        {
            const RunStop::Scope inner(stop);
            stop.request();
        }
        // The inner piece ended: the stop still holds for the work around it.
        EXPECT_TRUE(stop.requested());
        EXPECT_THROW(stop.check(), RunStopped);
        stop.setPoll([&] { ++polled; });
        EXPECT_THROW(stop.poll(), RunStopped);
        EXPECT_EQ(polled, 1);
    }
    EXPECT_FALSE(stop.active());
    EXPECT_FALSE(stop.requested());
    const RunStop::Scope next(stop);
    EXPECT_NO_THROW(stop.poll());
}

class RunStopSessionTest : public SessionFixture {
protected:
    RunStopSessionTest() {
        setOption(IDS_KEY_EXPORT_DATA, 0); // keep what a run built, to look at it
        tree.makeSmallTree();
        tree.file("Other/x.txt", 4);
        tree.file("Other/Slow/y.txt", 5);
    }

    const CatalogueState& state() const { return session->state(); }
    RunStop& stop() { return session->state().m_stop; }

    /// The first drop, complete: what a stopped drop must leave as it was.
    void dropEarlier() {
        drop({"Data"});
        ASSERT_EQ(state().m_strStatus, "Data can now be exported");
        earlierRecords = recordPaths();
        ASSERT_FALSE(earlierRecords.empty());
    }

    /// Checks the state is the earlier drop's, at rest, the commands back.
    void expectEarlierPutBack() {
        EXPECT_TRUE(session->runStopped());
        EXPECT_EQ(state().m_strStatus, LoadString(IDS_STOPPED));
        EXPECT_EQ(recordPaths(), earlierRecords);
        EXPECT_EQ(state().m_bSaved, 0);
        EXPECT_EQ(state().m_nFileCount, 3);
        EXPECT_EQ(state().m_bBusy, 0);
        EXPECT_EQ(state().m_bAcceptingDrops, 1);
        EXPECT_TRUE(prompts.exportEnabled);
        EXPECT_EQ(prompts.waitCursorDepth, 0);
        ASSERT_FALSE(prompts.controlsEnabled.empty());
        EXPECT_TRUE(prompts.controlsEnabled.back());
        EXPECT_FALSE(stop().active());
    }

    /// Waits for the threads of an abandoned walk, let go by the test, to end: they use
    /// the fixture's file system.
    static void waitForAbandonedWalks() {
        for (int i = 0; i < 1000 && WalkReadAhead::AbandonedAlive() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(WalkReadAhead::AbandonedAlive(), 0u);
    }

    std::vector<std::string> earlierRecords;
};

TEST_F(RunStopSessionTest, WalkHeldInTheFileSystemStopsAtOnceAndPutsTheEarlierCatalogueBack) {
    dropEarlier();
    // A folder whose read never ends until the test lets it: the walk waits for it, polling,
    // and the user answers the poll with a stop.
    fileSystem.heldFolder = tree.path("Other/Slow");
    int polls = 0;
    stop().setPoll([&] {
        ++polls;
        fileSystem.waitUntilHeld();
        stop().request();
    });
    drop({"Other"}); // Yes to "Overwrite?"
    EXPECT_GE(polls, 1);
    expectEarlierPutBack();
    // The read held up is still under way on its own thread; let it go, and the next drop
    // is whole.
    fileSystem.releaseHeld();
    waitForAbandonedWalks();
    stop().setPoll({});
    drop({"Other"});
    EXPECT_FALSE(session->runStopped());
    EXPECT_EQ(recordPaths(), (std::vector<std::string>{upperRoot(), upperRoot() + "/OTHER",
                                                       upperRoot() + "/OTHER/SLOW"}));
}

TEST_F(RunStopSessionTest, ReportStoppedBetweenTwoDroppedPathsKeepsTheEarlierLog) {
    setOption(IDS_KEY_PROCESS_TYPE, 0);
    store.WriteProfileInt(LoadString(IDS_MEDIA_SECTION), LoadString(IDS_KEY_MULTIPLE), 1);
    drop({"Data"});
    const std::string earlierLog = session->log().text();
    const std::size_t earlierLines = state().m_arrReportLines.size();
    ASSERT_FALSE(earlierLog.empty());
    ASSERT_EQ(earlierLines, 3u);
    fileSystem.beforeLookup = [&](const std::string& path) {
        if (path == tree.path("Other/x.txt")) {
            stop().request();
        }
    };
    drop({"Other/Slow", "Other/x.txt", "Data/a.txt"});
    EXPECT_TRUE(session->runStopped());
    EXPECT_EQ(state().m_strStatus, LoadString(IDS_STOPPED));
    EXPECT_EQ(session->log().text(), earlierLog);
    EXPECT_EQ(state().m_arrReportLines.size(), earlierLines);
    EXPECT_EQ(state().m_bSaved, 0);
    EXPECT_EQ(prompts.waitCursorDepth, 0);
}

TEST_F(RunStopSessionTest, SortStoppedPutsTheEarlierCatalogueBack) {
    dropEarlier();
    session->setSortStarter([&] {
        session->EnableControls(false);
        stop().request(); // while the records are sorted
        session->SortRecords();
        session->OnSortComplete();
    });
    drop({"Other"});
    expectEarlierPutBack();
}

TEST_F(RunStopSessionTest, ExportStoppedKeepsTheOldFileTheCatalogueAndTheProposal) {
    drop({"Data"});
    const std::string target = tree.path("out.txt");
    { std::ofstream(target) << "the old export\n"; }
    stop().setPoll([&] { stop().request(); });
    prompts.exportPaths.push_back(target);
    session->ExportCatalogue();
    EXPECT_EQ(readFile(target), "the old export\n");
    EXPECT_EQ(state().m_strStatus, LoadString(IDS_STOPPED));
    EXPECT_EQ(state().m_bSaved, 0);
    EXPECT_EQ(state().m_arrFolderRecords.size(), 3u);
    EXPECT_TRUE(prompts.exportEnabled);
    // Nothing new beside it, and the next export proposes the same name again.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
        files += entry.path().filename().string().rfind("out.txt", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);
    stop().setPoll({});
    EXPECT_NE(exportToFile("out.txt"), "the old export\n");
    EXPECT_EQ(prompts.proposedNames, (std::vector<std::string>{"Export1", "Export1"}));
}

} // namespace
} // namespace zuzozav::test
