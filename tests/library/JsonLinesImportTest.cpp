// Importing JSON Lines exports into the library: our own records come back exactly
// (invalid UTF-8, times outside 64-bit nanoseconds, reports, files of many blocks and
// lines longer than a block); anything else is refused at its first bad line with nothing
// added.
#include "LibraryTestRecords.h"

#include "export/ExportFile.h"
#include "export/JsonLinesRecordWriter.h"
#include "library/CatalogueLibrary.h"
#include "library/JsonLinesImport.h"
#include "library/LibraryQuery.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace zuzozav::test {
namespace {

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Four records, each covering one edge: quotes, backslash and non-ASCII letters; bytes that are
// not UTF-8 on a hidden folder; a time long before the epoch with the system flag; a line feed
// inside the path of a symlink with a time far ahead.
std::vector<DataRecord> sampleRecords(bool report) {
    std::vector<DataRecord> records(4);
    records[0].path = "/m/Ünïcode \"quoted\"\\";
    records[0].name = "Ünïcode \"quoted\"\\";
    records[0].size = 12345;
    records[0].mtimeSeconds = 1600000000;
    records[0].mtimeNanoseconds = 123456789;
    records[1].path = "/m/bad\xFF\x80";
    records[1].name = "bad\xFF\x80";
    records[1].fileType = FileType::Folder;
    records[1].hidden = true;
    records[2].path = "/m/old";
    records[2].name = "old";
    // Scaled to nanoseconds this is about -1.23e19, below the 64-bit minimum of about -9.22e18, so
    // seconds and nanoseconds must travel as separate fields.
    records[2].mtimeSeconds = -12345678901;
    records[2].mtimeNanoseconds = 5;
    records[2].system = true;
    records[3].path = "/m/far\nfuture";
    records[3].name = "far\nfuture";
    records[3].fileType = FileType::Symlink;
    // Scaled to nanoseconds this is about 1.0e20, above the 64-bit maximum of about 9.22e18.
    records[3].mtimeSeconds = 99999999999;
    for (DataRecord& record : records) {
        // Media is set only for a report, so a listing export must carry no media and its describe
        // string ends with an empty field.
        record.media = report ? "CD \xE2\x80\x94 1" : std::string_view();
    }
    return records;
}

// A failing ASSERT here only returns from this helper; the calling test goes on. close() is
// checked as well as open().
void writeExport(const std::string& path, const std::vector<DataRecord>& records, bool report) {
    ExportFile file;
    ASSERT_TRUE(file.open(path));
    JsonLinesRecordWriter writer(file, report);
    for (const DataRecord& record : records) {
        writer.write(record);
    }
    ASSERT_TRUE(file.close());
}

// Joins every compared field with '|' so that records can be sorted and compared as strings. Flags
// become two digits and the time becomes seconds.nanoseconds; record 2 gives
// "…|-12345678901.5|01|".
std::string describe(const DataRecord& r) {
    return std::string(r.path) + "|" + std::string(r.name) + "|" +
           std::to_string(static_cast<int>(r.fileType)) + "|" + std::to_string(r.size) + "|" +
           std::to_string(r.mtimeSeconds) + "." + std::to_string(r.mtimeNanoseconds) + "|" +
           std::to_string(r.hidden) + std::to_string(r.system) + "|" + std::string(r.media);
}

// Runs once as a listing and once as a report; report() must report the flag the writer was given.
TEST(JsonLinesImportTest, OwnExportsComeBackExactly) {
    for (const bool report : {false, true}) {
        TempTree tree;
        const std::string exported = tree.path("export.jsonl");
        const std::vector<DataRecord> records = sampleRecords(report);
        writeExport(exported, records, report);
        const JsonLinesImport import(exported);
        EXPECT_EQ(import.report(), report);
        CatalogueLibrary library(tree.path("library.sqlite"), CatalogueLibrary::Access::Write);
        // No entries of its own; produce hands the import's read to the library as the source of
        // records.
        CatalogueLibrary::Addition addition = TestAddition({}, report);
        addition.produce = [&import](DataRecordSink& sink) { return import.read(sink); };
        library.add({addition});
        std::vector<std::string> expected;
        for (const DataRecord& record : records) {
            expected.push_back(describe(record));
        }
        // Only expected is sorted and found is not, so the test also requires search to yield
        // records in that order.
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> found;
        library.search(LibraryQuery(),
                       [&](const DataRecord& r, bool) { found.push_back(describe(r)); });
        EXPECT_EQ(found, expected) << (report ? "report" : "listing");
    }
}

// text is the whole file; line is the 1-based line BadLine must name; name labels the generated
// test.
struct BadImportCase {
    const char* name;
    std::string text;
    std::int64_t line;
};

// One complete, valid listing line with a null mtime. Cases put it before a bad line to check that
// lines are counted.
const std::string kGood =
    R"({"path":"/a","name":"a","type":"file","size":1,"mtime":null,"mtime_ns":0,"hidden":false,"system":false})"
    "\n";

const std::vector<BadImportCase> kBadImports = {
    {"Empty", "", 1},
    {"PlainText", "hello world\n", 1},
    {"Csv", "path,name,type,size,mtime,mtime_ns,hidden,system\r\n", 1},
    {"JsonArray", "[1,2,3]\n", 1},
    {"OtherJson",
     R"({"id":7,"title":"x"})"
     "\n",
     1},
    {"MissingSize",
     kGood + R"({"path":"/b","name":"b","type":"file","mtime_ns":0,"hidden":false,"system":false})"
             "\n",
     2},
    {"UnknownType",
     kGood + kGood +
         R"({"path":"/b","name":"b","type":"dir","size":1,"mtime_ns":0,"hidden":false,"system":false})"
         "\n",
     3},
    {"NegativeSize",
     R"({"path":"/b","name":"b","type":"file","size":-1,"mtime_ns":0,"hidden":false,"system":false})"
     "\n",
     1},
    {"StringFlag",
     R"({"path":"/b","name":"b","type":"file","size":1,"mtime_ns":0,"hidden":"no","system":false})"
     "\n",
     1},
    {"DuplicateField",
     R"({"path":"/b","path":"/c","name":"b","type":"file","size":1,"mtime_ns":0,"hidden":false,"system":false})"
     "\n",
     1},
    {"BadBase64",
     R"({"path":"/b","path_base64":"@@@@","name":"b","type":"file","size":1,"mtime_ns":0,"hidden":false,"system":false})"
     "\n",
     1},
    {"LoneSurrogate",
     R"({"path":"/\ud800","name":"b","type":"file","size":1,"mtime_ns":0,"hidden":false,"system":false})"
     "\n",
     1},
    {"TextAfter", kGood.substr(0, kGood.size() - 1) + " x\n", 1},
    {"MediaOnlyLater",
     kGood +
         R"({"path":"/b","name":"b","type":"file","size":1,"mtime_ns":0,"hidden":false,"system":false,"media":"CD"})"
         "\n",
     2},
    {"BlankLineInside", kGood + "\n" + kGood, 2},
    {"TruncatedLast", kGood + kGood.substr(0, 30), 2},
};

// gtest finds this through argument-dependent lookup, so a failing case prints its name instead of
// its raw bytes.
void PrintTo(const BadImportCase& badCase, std::ostream* out) {
    *out << badCase.name;
}

class BadImportTest : public ::testing::TestWithParam<BadImportCase> {};

// "/kept" is added before the import. The failing add also carries a good "/other" addition ahead
// of the bad one, so finding only "/kept" and one catalogue shows the whole add was undone.
// BadLine may come from the constructor or from read; both are inside the try. If nothing throws,
// badLine stays -1 and the line check fails.
TEST_P(BadImportTest, RefusedAtItsLineWithNothingAdded) {
    TempTree tree;
    const std::string jsonl = tree.path("import.jsonl");
    writeText(jsonl, GetParam().text);
    const std::string libraryPath = tree.path("library.sqlite");
    CatalogueLibrary library(libraryPath, CatalogueLibrary::Access::Write);
    library.add({TestAddition({{"/kept", FileType::File, 1, 0, ""}}, false)});
    std::int64_t badLine = -1;
    try {
        const JsonLinesImport import(jsonl);
        CatalogueLibrary::Addition addition = TestAddition({}, import.report());
        addition.produce = [&import](DataRecordSink& sink) { return import.read(sink); };
        library.add({TestAddition({{"/other", FileType::File, 1, 0, ""}}, false), addition});
    } catch (const JsonLinesImport::BadLine& bad) {
        badLine = bad.line();
        EXPECT_EQ(bad.file(), jsonl);
    }
    EXPECT_EQ(badLine, GetParam().line);
    std::vector<std::string> paths;
    library.search(LibraryQuery(), [&](const DataRecord& r, bool) { paths.emplace_back(r.path); });
    EXPECT_EQ(paths, std::vector<std::string>{"/kept"});
    EXPECT_EQ(library.catalogues().size(), 1u);
}

// Names the instances after BadImportCase::name, which must therefore be a valid test-name
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, BadImportTest, ::testing::ValuesIn(kBadImports),
                         [](const auto& param) { return std::string(param.param.name); });

// Keeps what it is given as text; refuses every record after the first limit.
class CollectingSink : public DataRecordSink {
public:
    // The default SIZE_MAX means no limit. With a limit of 0 the first record is already refused.
    explicit CollectingSink(std::size_t limit = SIZE_MAX) : m_limit(limit) {}
    bool write(const DataRecord& record) override {
        if (described.size() == m_limit) {
            return false;
        }
        described.push_back(describe(record));
        return true;
    }
    std::vector<std::string> described;

private:
    std::size_t m_limit;
};

// Records enough to fill several of the reader's blocks (a mebibyte each): names of 1 to
// 300 bytes, every 97th with bytes to escape, every 89th not UTF-8, and at index 7,000 one
// path of three mebibytes, longer than a block.
std::vector<std::string> manyPaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 12000; ++i) {
        // Adds i*7%300 x's after "n" and the index; i=50 gives "n50" and 50 x's, and i=43 gives
        // one x.
        std::string name = "n" + std::to_string(i) + std::string(i * 7 % 300, 'x');
        if (i % 97 == 0) {
            // Quote, backslash, line feed, tab and a control byte all force escapes. At i=0 and
            // i=8633 this suffix and the non-UTF-8 one both apply.
            name += "\"q\\\n\t\x01\u00e9";
        }
        if (i % 89 == 0) {
            name += "\xFF\xC3";
        }
        // 3<<20 is 3,145,728 bytes, so this one line spans several reads of a block.
        paths.push_back("/m/" + (i == 7000 ? std::string(3 << 20, 'd') + "/" : "") + name);
    }
    return paths;
}

// Each name is a view into paths[i], so paths must outlive the records. Size reaches
// 11999*1000003, about 1.2e10, beyond 32 bits. Seconds are negative for i up to 57, since
// 5000000/86399 is about 57.9. The modulo keeps nanoseconds below one second.
std::vector<DataRecord> recordsOf(const std::vector<std::string>& paths) {
    std::vector<DataRecord> records;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        DataRecord& record = records.emplace_back();
        record.path = paths[i];
        record.name = std::string_view(paths[i]).substr(paths[i].rfind('/') + 1);
        record.size = i * 1000003;
        record.mtimeSeconds = static_cast<std::int64_t>(i) * 86399 - 5000000;
        record.mtimeNanoseconds = static_cast<std::uint32_t>(i * 7919 % 1000000000);
        record.hidden = i % 3 == 0;
    }
    return records;
}

TEST(JsonLinesImportTest, ManyBlocksComeBackInOrderWithOrWithoutTheLastLineFeed) {
    const std::vector<std::string> paths = manyPaths();
    const std::vector<DataRecord> records = recordsOf(paths);
    std::vector<std::string> expected;
    for (const DataRecord& record : records) {
        expected.push_back(describe(record));
    }
    // Without the final line feed the last record must still come back whole, unlike
    // TruncatedLast, which is cut inside the JSON.
    for (const bool lastLineFeed : {true, false}) {
        TempTree tree;
        const std::string exported = tree.path("export.jsonl");
        writeExport(exported, records, false);
        if (!lastLineFeed) {
            std::string text = ReadFile(exported);
            // Checks that the writer ended with a line feed, so popping one byte removes only
            // that.
            ASSERT_EQ(text.back(), '\n');
            text.pop_back();
            writeText(exported, text);
        }
        const JsonLinesImport import(exported);
        CollectingSink sink;
        EXPECT_TRUE(import.read(sink));
        EXPECT_EQ(sink.described, expected) << "last line feed: " << lastLineFeed;
    }
}

TEST(JsonLinesImportTest, BadLineAfterManyBlocksIsCountedFromTheFirst) {
    TempTree tree;
    const std::string exported = tree.path("export.jsonl");
    const std::vector<std::string> paths = manyPaths();
    writeExport(exported, recordsOf(paths), false);
    // Appends a good line (12001), a line that ends right after "path": (12002) and another good
    // line that is never reached.
    writeText(exported, ReadFile(exported) + kGood + "{\"path\":\n" + kGood);
    const JsonLinesImport import(exported);
    CollectingSink sink;
    std::int64_t badLine = -1;
    try {
        import.read(sink);
    } catch (const JsonLinesImport::BadLine& bad) {
        badLine = bad.line();
        EXPECT_STREQ(bad.what(), "\"path\" is not a string");
    }
    // Lines are counted across every block: 12000 records plus the good line put the bad line at
    // 12002.
    EXPECT_EQ(badLine, static_cast<std::int64_t>(paths.size()) + 2);
    // Every record before the bad line reached the sink before the throw.
    EXPECT_EQ(sink.described.size(), paths.size() + 1);
}

TEST(JsonLinesImportTest, RefusingSinkEndsTheReadingEarly) {
    TempTree tree;
    const std::string exported = tree.path("export.jsonl");
    writeExport(exported, recordsOf(manyPaths()), false);
    const JsonLinesImport import(exported);
    // The same import is read three times, so each read must start from the beginning. 9000 lies
    // past the long path at index 7000. read returns false once the sink refuses.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{9000}}) {
        CollectingSink sink(limit);
        EXPECT_FALSE(import.read(sink));
        EXPECT_EQ(sink.described.size(), limit);
    }
}

TEST(JsonLinesImportTest, FileThatCannotBeReadIsLineZero) {
    TempTree tree;
    tree.folder("folder");
    for (const char* name : {"missing.jsonl", "folder"}) {
        std::int64_t badLine = -1;
        try {
            const JsonLinesImport import(tree.path(name));
        } catch (const JsonLinesImport::BadLine& bad) {
            badLine = bad.line();
            EXPECT_EQ(bad.file(), tree.path(name));
        }
        EXPECT_EQ(badLine, 0) << name;
    }
}

} // namespace
} // namespace zuzozav::test
