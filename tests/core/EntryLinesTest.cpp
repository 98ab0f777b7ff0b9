/*
 * Tests the text lines a catalogue session builds for dropped files and folders: tab-separated
 * listing lines with upper-cased names, padded lines, report lines with media labels, and the
 * counts kept in the session state. listOne drops one relative path and returns the single folder
 * record, whose file lines, folder lines and path the tests then check.
 */
#include "app/StringTable.h"
#include "support/SessionFixture.h"

namespace zuzozav::test {
namespace {

class EntryLinesTest : public SessionFixture {
protected:
    // Lists the single file or folder at relative and returns the drop-folder record.
    const CFolderRecord& listOne(const std::string& relative) {
        drop({relative});
        EXPECT_EQ(session->state().m_arrFolderRecords.size(), 1u);
        return *session->state().m_arrFolderRecords.back();
    }
};

TEST_F(EntryLinesTest, TabListingLineOfAFileIsUpperCased) {
    tree.file("Data/Letter.txt", 1234567);
    const CFolderRecord& record = listOne("Data/Letter.txt");
    ASSERT_EQ(record.m_arrFileLines.size(), 1u);
    // Fields are name, size, date, time and the name again, separated by tabs.
    EXPECT_EQ(record.m_arrFileLines[0], "LETTER.TXT\t1234567\t03/05/24\t14:07:09\tLETTER.TXT");
    EXPECT_EQ(record.m_strPath, upperRoot() + "/DATA");
    EXPECT_EQ(session->state().m_nFileCount, 1);
    EXPECT_EQ(session->state().m_nTotalBytes, 1234567u);
}

TEST_F(EntryLinesTest, GroupingAndPaddingFollowTheSettings) {
    LocaleScope british("en_GB.UTF-8");
    if (!british.available()) {
        GTEST_SKIP() << "en_GB.UTF-8 is not available";
    }
    PosixLocaleText gbText;
    // The session is rebuilt with locale text created inside the en_GB scope. Sizes then get comma
    // grouping, and the date's day and month swap places compared with the tab line above.
    session = std::make_unique<CatalogueSession>(store, prompts, fileSystem, gbText);
    tree.file("Data/Letter.txt", 1234567);
    setOption(IDS_KEY_OUTPUT_FORMAT, 1);
    const CFolderRecord& record = listOne("Data/Letter.txt");
    EXPECT_EQ(record.m_arrFileLines[0],
              "LETTER.TXT                  1,234,567  05/03/24     14:07:09  LETTER.TXT");
}

TEST_F(EntryLinesTest, FolderLineShowsFolderAndCountsNoFile) {
    tree.folder("Data/Sub");
    setOption(IDS_KEY_EXCLUDE_SUBFOLDERS, 1);
    const CFolderRecord& record = listOne("Data/Sub");
    ASSERT_EQ(record.m_arrFolderLines.size(), 1u);
    // A folder line puts <FOLDER> where a file line has its size.
    EXPECT_EQ(record.m_arrFolderLines[0], "SUB\t<FOLDER>\t03/05/24\t14:07:09\tSUB");
    EXPECT_EQ(record.m_arrFolderLines.line(0).name(), "SUB");
    EXPECT_EQ(session->state().m_nFileCount, 0);
    // A folder alone counts no files, and the status text shows that zero.
    EXPECT_EQ(prompts.lastProcessingStatus, "Processing file: 0");
}

TEST_F(EntryLinesTest, SizesBeyondFourGigabytesStayWhole) {
    // Sparse files larger than 32 bits; the total checked below is their sum, 5368709120 +
    // 4294967296 = 9663676416.
    tree.makeSparse("Big");
    setOption(IDS_KEY_EXCLUDE_SUBFOLDERS, 0);
    drop({"Big/five.bin", "Big/four.bin"});
    const CFolderRecord& record = *session->state().m_arrFolderRecords.back();
    EXPECT_EQ(record.m_arrFileLines[0], "FIVE.BIN\t5368709120\t03/05/24\t14:07:09\tFIVE.BIN");
    EXPECT_EQ(record.m_arrFileLines[1], "FOUR.BIN\t4294967296\t03/05/24\t14:07:09\tFOUR.BIN");
    EXPECT_EQ(session->state().m_nTotalBytes, 9663676416u);
}

TEST_F(EntryLinesTest, ReportLineKeepsCaseAndCarriesTheMediaLabel) {
    tree.file("Data/Letter.txt", 5368709120ULL);
    setOption(IDS_KEY_PROCESS_TYPE, 0);
    // The settings callback picks media number 2 and number 7, which appear in the line as
    // "CD02-07".
    prompts.onSettings = [](MediaSettings& media) {
        media.m_nMediaNumber = 2;
        media.m_nZuzozavNumber = 7;
    };
    drop({"Data/Letter.txt"});
    const CatalogueState& state = session->state();
    ASSERT_EQ(state.m_arrReportLines.size(), 1u);
    EXPECT_EQ(state.m_arrReportLines[0], "Letter.txt\t5368709120\t03/05/24\t14:07:09\tCD02-07");
    // A report keeps its lines in the state, adds nothing to the total bytes and makes no folder
    // records.
    EXPECT_EQ(state.m_nTotalBytes, 0u);
    EXPECT_TRUE(state.m_arrFolderRecords.empty());
}

TEST_F(EntryLinesTest, ControlCharactersBecomeQuestionMarksEverywhere) {
    tree.folder("Odd\tDir");
    tree.file("Odd\tDir/line\nfeed.txt", 3);
    // Touched after the file inside is created, so the folder keeps the time its line is checked
    // against.
    tree.touch("Odd\tDir");
    drop({"Odd\tDir"});
    const auto& records = session->state().m_arrFolderRecords; // sorted by path
    ASSERT_EQ(records.size(), 2u);
    // The tab in the folder name becomes '?' in the record's path as well as in its lines.
    // records[0] is the record holding the dropped folder's own line.
    EXPECT_EQ(records[1]->m_strPath, upperRoot() + "/ODD?DIR");
    EXPECT_EQ(records[1]->m_arrFileLines[0], "LINE?FEED.TXT\t3\t03/05/24\t14:07:09\tLINE?FEED.TXT");
    EXPECT_EQ(records[0]->m_arrFolderLines[0], "ODD?DIR\t<FOLDER>\t03/05/24\t14:07:09\tODD?DIR");
}

TEST_F(EntryLinesTest, PaddedLineOfALongNameRemembersWhereTheNameBegins) {
    const std::string name = "a folder name longer than fifteen";
    tree.folder("Data/" + name);
    setOption(IDS_KEY_OUTPUT_FORMAT, 1);
    setOption(IDS_KEY_EXCLUDE_SUBFOLDERS, 1);
    const CFolderRecord& record = listOne("Data/" + name);
    // The name is longer than the padded column, yet line(0).name() still finds all of it, because
    // the line keeps where its name starts.
    EXPECT_EQ(record.m_arrFolderLines.line(0).name(), "A FOLDER NAME LONGER THAN FIFTEEN");
}

} // namespace
} // namespace zuzozav::test
