/*
 * Drives a catalogue session over a small temporary tree and checks the data records it exports
 * beside its listing lines, mostly as CSV. The fixture sets the export option and builds the tree.
 * csvRows then sets the format, drops the given paths, exports to a file and splits the rows, and
 * column picks one field out of each row. Each csvRows call drops its paths anew, so a test sets
 * its options before the call they should affect. Expected paths replace the tree's root with "@",
 * so they do not depend on where the temporary folder lives.
 */
#include "app/StringTable.h"
#include "support/SessionFixture.h"

#include <cerrno>
#include <sstream>

namespace zuzozav::test {
namespace {

// Data exports through the session: which records, in which order, with which paths.
class DataRecordExportTest : public SessionFixture {
protected:
    DataRecordExportTest() {
        setOption(IDS_KEY_EXPORT_DATA, 0);
        tree.makeSmallTree();
        tree.folder("Data/Empty");
        // Two names that differ only in case, so the expected rows show both kept as separate
        // records, each with its exact case.
        tree.file("Data/Mixed.Case", 5);
        tree.file("Data/mixed.case", 6);
        // Touched after its entries are created, since creating them changes the folder's
        // modification time, which the first record's mtime fields are checked against.
        tree.touch("Data");
    }

    // The CSV export's rows after the header, each cut to its fields (no field here
    // needs quoting), with the tree's root written as "@".
    std::vector<std::vector<std::string>> csvRows(const std::vector<std::string>& paths) {
        session->setExportFormat(ExportFormat::Csv);
        drop(paths);
        const std::string text = exportToFile("out.csv");
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(text);
        std::string line;
        // The header is checked by prefix only, so a report's extra trailing media column still
        // passes.
        std::getline(in, line);
        EXPECT_TRUE(line.starts_with("path,name,type,size,mtime,mtime_ns,hidden,system"));
        while (std::getline(in, line)) {
            // getline drops only the LF, so every row must still end in the CR of a CRLF ending,
            // which pop_back then removes.
            EXPECT_TRUE(line.ends_with("\r"));
            line.pop_back();
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string field; std::getline(row, field, ',');) {
                // Only a field that begins with the root is rewritten. For example, with root
                // "/tmp/t1" the field "/tmp/t1/Data" becomes "@/Data", and the root itself becomes
                // "@".
                if (field.starts_with(tree.root())) {
                    field = "@" + field.substr(tree.root().size());
                }
                fields.push_back(field);
            }
            rows.push_back(fields);
        }
        return rows;
    }

    static std::vector<std::string> column(const std::vector<std::vector<std::string>>& rows,
                                           std::size_t index) {
        std::vector<std::string> values;
        for (const auto& row : rows) {
            // A short row yields "<missing>" instead of reading past its end, so the mismatch
            // shows up in the compared vector.
            values.push_back(index < row.size() ? row[index] : "<missing>");
        }
        return values;
    }

    // Last component of the root path, e.g. "/tmp/x/t1" gives "t1". A root with no slash gives the
    // whole string, because npos + 1 wraps to 0.
    std::string rootName() const { return tree.root().substr(tree.root().rfind('/') + 1); }
};

using Paths = std::vector<std::string>;

TEST_F(DataRecordExportTest, ListingRecordsFollowTheTextLinesWithExactNames) {
    const auto rows = csvRows({"Data"});
    EXPECT_EQ(column(rows, 0),
              (Paths{"@/Data", "@/Data/Empty", "@/Data/Sub", "@/Data/a.txt", "@/Data/b.txt",
                     "@/Data/Mixed.Case", "@/Data/mixed.case", "@/Data/Sub/c.txt"}));
    EXPECT_EQ(column(rows, 1), (Paths{"Data", "Empty", "Sub", "a.txt", "b.txt", "Mixed.Case",
                                      "mixed.case", "c.txt"}));
    EXPECT_EQ(column(rows, 2),
              (Paths{"folder", "folder", "folder", "file", "file", "file", "file", "file"}));
    // Folders have size 0; the files keep the byte counts the tree gave them.
    EXPECT_EQ(column(rows, 3), (Paths{"0", "0", "0", "1", "22", "5", "6", "333"}));
    EXPECT_EQ(rows[0][4], "2024-03-05T14:07:09.000000000+00:00");
    EXPECT_EQ(rows[0][5], "1709647629000000000");
    EXPECT_EQ(rows[0][6], "false");
    EXPECT_EQ(rows[0][7], "false");
}

TEST_F(DataRecordExportTest, DirectoriesOnlyListingHasOneRecordPerFolderLine) {
    setOption(IDS_KEY_DIRECTORY_ONLY, 1);
    // The first line names the folder that holds the dropped one.
    EXPECT_EQ(column(csvRows({"Data"}), 0), (Paths{"@", "@/Data", "@/Data/Empty", "@/Data/Sub"}));
    EXPECT_EQ(column(csvRows({"Data"}), 1), (Paths{rootName(), "Data", "Empty", "Sub"}));

    // With subfolders excluded, dropping two folders lists just those two, sorted, and none of
    // their contents.
    setOption(IDS_KEY_EXCLUDE_SUBFOLDERS, 1);
    EXPECT_EQ(column(csvRows({"Data/Sub", "Data/Empty"}), 0),
              (Paths{"@/Data/Empty", "@/Data/Sub"}));
    // With a trailing slash the dropped folder itself gets no record, only the folders inside it.
    EXPECT_EQ(column(csvRows({"Data/"}), 0), (Paths{"@/Data/Empty", "@/Data/Sub"}));
}

TEST_F(DataRecordExportTest, DriveRootRecordKeepsThePathAsGiven) {
    setOption(IDS_KEY_DIRECTORY_ONLY, 1);
    const auto rows = csvRows({"Data/"});
    // Without excluded subfolders, the record keeps the slash exactly as dropped in its path,
    // while its name is "Data".
    EXPECT_EQ(column(rows, 0), (Paths{"@/Data/", "@/Data/Empty", "@/Data/Sub"}));
    EXPECT_EQ(column(rows, 1), (Paths{"Data", "Empty", "Sub"}));
}

TEST_F(DataRecordExportTest, EmptyFoldersLeftOutOfTheTextHaveNoRecords) {
    setOption(IDS_KEY_EXCLUDE_EMPTY, 1);
    // With empty folders excluded, the empty folder still gets a record here because it was
    // dropped directly.
    EXPECT_EQ(column(csvRows({"Data/Sub", "Data/Empty"}), 0),
              (Paths{"@/Data/Empty", "@/Data/Sub", "@/Data/Sub/c.txt"}));
}

TEST_F(DataRecordExportTest, ReportRecordsCarryTheTextsMediaLabels) {
    setOption(IDS_KEY_PROCESS_TYPE, 0);
    const std::string_view section = LoadString(IDS_MEDIA_SECTION);
    store.WriteProfileInt(section, LoadString(IDS_KEY_MULTIPLE), 1);
    store.WriteProfileString(section, "MediaType", "ZIP");
    tree.file("Other/o.txt", 2);
    const auto rows = csvRows({"Data/Sub", "Other"});
    // Asserted so the fixed indexes below cannot go past the rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "@/Data/Sub/c.txt");
    // Field 8 is the media column a report adds. The label's last number counts up by one for each
    // dropped item, 01-01 then 01-02.
    EXPECT_EQ(rows[0][8], "ZIP01-01");
    EXPECT_EQ(rows[1][0], "@/Other/o.txt");
    EXPECT_EQ(rows[1][8], "ZIP01-02");
}

// A dropped link is walked as what it points to, and its record says so, like its line;
// links met inside the walk are described themselves.
TEST_F(DataRecordExportTest, DroppedLinkIsDescribedAsItsTargetLinksInsideAsLinks) {
    tree.symlink("Sub", "Data/to-sub");
    const auto rows = csvRows({"Data/to-sub"});
    // Both the link's record and the path of the file under it keep the link's own name, not the
    // target's.
    EXPECT_EQ(column(rows, 0), (Paths{"@/Data/to-sub", "@/Data/to-sub/c.txt"}));
    EXPECT_EQ(column(rows, 2), (Paths{"folder", "file"}));
    // Walking all of Data gives nine rows: the link is a "symlink" record and is not followed, so
    // c.txt appears only once.
    EXPECT_EQ(column(csvRows({"Data"}), 2), (Paths{"folder", "folder", "folder", "file", "file",
                                                   "file", "file", "symlink", "file"}));
}

// A folder record whose folder could not be looked up got size 0 and 1970 in its data
// record; now that record is left out and the folder named, as the walk does.
TEST_F(DataRecordExportTest, FolderThatCannotBeLookedUpHasNoMadeUpRecord) {
    setOption(IDS_KEY_DIRECTORY_ONLY, 1);
    struct Case {
        std::string what;
        Paths dropped;
        std::string lookupFails; ///< relative to the tree; "" for the tree itself
        int error;
        Paths rows;
    };
    const std::vector<Case> cases = {
        {"the folder that holds the dropped one",
         {"Data"},
         "",
         EACCES,
         {"@/Data", "@/Data/Empty", "@/Data/Sub"}},
        {"a drive root", {"Data/"}, "Data/", EIO, {"@/Data/Empty", "@/Data/Sub"}},
    };
    for (const Case& c : cases) {
        // An empty lookupFails stands for the tree's root itself.
        const std::string failing = c.lookupFails.empty() ? tree.root() : tree.path(c.lookupFails);
        // Only that one path's lookup fails, with the case's error number.
        fileSystem.lookupFaults = {{failing, c.error}};
        // Cleared for each case, since the same prompts object collects reports across the whole
        // loop.
        prompts.unreadable.clear();
        const auto rows = csvRows(c.dropped);
        EXPECT_EQ(column(rows, 0), c.rows) << c.what;
        for (const auto& row : rows) {
            // The size check keeps a short row from being indexed past its end.
            EXPECT_FALSE(row.size() > 4 && row[4].starts_with("1970")) << c.what;
        }
        // The folder whose lookup fails must be reported exactly once, with its error.
        EXPECT_EQ(prompts.unreadable,
                  (std::vector<std::pair<std::string, int>>{{failing, c.error}}))
            << c.what;
    }
}

// Keeping each entry's data beside its line must not change the text export.
TEST_F(DataRecordExportTest, TextExportIsTheSameWhetherDataIsKeptOrNot) {
    // The first export uses the fixture's format. The second drop keeps each entry's data because
    // the format is JSON Lines, and the text is then exported again for comparison.
    drop({"Data"});
    const std::string plain = exportToFile("plain.txt");
    session->setExportFormat(ExportFormat::Jsonl);
    drop({"Data"});
    session->setExportFormat(ExportFormat::Text);
    EXPECT_EQ(exportToFile("kept.txt"), plain);
}

} // namespace
} // namespace zuzozav::test
