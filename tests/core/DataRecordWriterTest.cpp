/*
 * Unit tests for the record writers: JSON string escaping with invalid UTF-8 replaced, base64,
 * whole CSV and JSON Lines files, and the type names. RecordFileTest opens an ExportFile under a
 * fixed locale and time zone, creates a writer, calls begin and then write for each record, closes
 * the file and returns its bytes. SharedFolderTest writes a run of records whose folders repeat,
 * change and cut UTF-8 sequences at the slash. It builds the expected text for each record on its
 * own, so any state a writer carries from one record to the next shows up as a difference.
 */
#include "export/CsvRecordWriter.h"
#include "export/ExportFile.h"
#include "export/JsonLinesRecordWriter.h"
#include "support/LocaleScope.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zuzozav::test {
namespace {

TEST(DataRecordWriterTest, JsonStringsEscapeWhatJsonRequiresAndReplaceInvalidBytes) {
    const struct {
        std::string text;
        std::string json;
        bool valid;
    } cases[] = {
        {"plain.txt", "\"plain.txt\"", true},
        {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\"", true},
        {"tab\tlf\ncr\rbs\bff\f", "\"tab\\tlf\\ncr\\rbs\\bff\\f\"", true},
        {"\x01\x1b\x1f\x7f", "\"\\u0001\\u001b\\u001f\\u007f\"", true},
        {"gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5 \xf0\x9f\x98\x80",
         "\"gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5 \xf0\x9f\x98\x80\"",
         true},
        {"bad\xff\xfe", "\"bad\xef\xbf\xbd\xef\xbf\xbd\"", false},
        {"lone\xc3", "\"lone\xef\xbf\xbd\"", false},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", false},                 // overlong "/"
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false}, // a surrogate
        {"", "\"\"", true},
    };
    for (const auto& c : cases) {
        std::string out;
        // AppendString returns false for input that is not valid UTF-8 but still appends the
        // quoted string, with a replacement character for each bad sequence.
        EXPECT_EQ(JsonLinesRecordWriter::AppendString(c.text, out), c.valid) << c.text;
        EXPECT_EQ(out, c.json) << c.text;
    }
}

TEST(DataRecordWriterTest, Base64OfEveryLengthModuloThree) {
    const struct {
        std::string bytes;
        const char* base64;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"\xff\xfe\xfd", "//79"},
        {std::string("a\0b", 3), "YQBi"},
    };
    // Lengths 0 to 4 cover every remainder modulo three, giving no, two or one padding signs. The
    // NUL case is built with an explicit length so the byte is not cut off.
    for (const auto& c : cases) {
        std::string out;
        JsonLinesRecordWriter::AppendBase64(c.bytes, out);
        EXPECT_EQ(out, c.base64);
    }
}

class RecordFileTest : public ::testing::Test {
protected:
    // The bytes a writer of format gives for records.
    std::string written(ExportFormat format, bool withMedia,
                        const std::vector<DataRecord>& records) {
        const std::string path = tree.path("out");
        ExportFile file;
        EXPECT_TRUE(file.open(path));
        // withMedia decides whether the writer adds the media column or field.
        const auto writer = DataRecordWriter::Create(format, file, withMedia);
        EXPECT_TRUE(writer->begin());
        for (const DataRecord& record : records) {
            EXPECT_TRUE(writer->write(record));
        }
        EXPECT_TRUE(file.close());
        // Read only after close, so every buffered byte is in the file.
        return ReadFile(path);
    }

    // The C.UTF-8 locale and a POSIX TZ rule one hour east of UTC with summer time fix how local
    // times are written, so winter times end in +01:00.
    LocaleScope scope{"C.UTF-8", "CET-1CEST,M3.5.0,M10.5.0/3"};
    TempTree tree;
};

DataRecord oddRecord() {
    DataRecord record;
    // Comma, quote, CR, LF and an invalid byte at once, so CSV must quote the field and JSON must
    // add a base64 field.
    record.path = "/m/a,\"b\"\r\nc\xff";
    record.name = "a,\"b\"\r\nc\xff";
    // A size above the 32-bit range, written whole.
    record.size = 4294967296;
    record.mtimeSeconds = 1740834309;
    record.mtimeNanoseconds = 123456789;
    record.hidden = false;
    return record;
}

DataRecord outOfRangeRecord() {
    DataRecord record;
    record.path = "/m/.p";
    record.name = ".p";
    record.fileType = FileType::Fifo;
    record.mtimeSeconds = 253402300799; // the year 10000 in local time
    record.hidden = true;
    record.system = true;
    record.media = "CD01-03";
    return record;
}

// The first record's quotes are doubled inside its quoted fields. The second record's time is out
// of range, so its mtime field is empty while mtime_ns is still written, and its size defaults to
// 0.
TEST_F(RecordFileTest, CsvRowsQuoteWhatMustBeQuotedAndEndInCrLf) {
    EXPECT_EQ(written(ExportFormat::Csv, false, {oddRecord(), outOfRangeRecord()}),
              "path,name,type,size,mtime,mtime_ns,hidden,system\r\n"
              "\"/m/a,\"\"b\"\"\r\nc\xff\",\"a,\"\"b\"\"\r\nc\xff\",file,4294967296,"
              "2025-03-01T14:05:09.123456789+01:00,1740834309123456789,false,false\r\n"
              "/m/.p,.p,fifo,0,,253402300799000000000,true,true\r\n");
}

TEST_F(RecordFileTest, CsvOfAReportEndsInTheMediaLabel) {
    DataRecord record = outOfRangeRecord();
    record.fileType = FileType::Symlink;
    record.media = "A,B01-02";
    // In a report the media column comes last, and it is quoted here for its comma.
    EXPECT_EQ(written(ExportFormat::Csv, true, {record}),
              "path,name,type,size,mtime,mtime_ns,hidden,system,media\r\n"
              "/m/.p,.p,symlink,0,,253402300799000000000,true,true,\"A,B01-02\"\r\n");
}

TEST_F(RecordFileTest, JsonLinesGiveExactBytesInBase64WhereTheyAreNotUtf8) {
    // A base64 field follows path and name only where they are not valid UTF-8. An out-of-range
    // time is written as null, and an empty media label is still given as "".
    EXPECT_EQ(
        written(ExportFormat::Jsonl, true, {oddRecord(), outOfRangeRecord()}),
        "{\"path\":\"/m/a,\\\"b\\\"\\r\\nc\xef\xbf\xbd\",\"path_base64\":\"L20vYSwiYiINCmP/\","
        "\"name\":\"a,\\\"b\\\"\\r\\nc\xef\xbf\xbd\",\"name_base64\":\"YSwiYiINCmP/\","
        "\"type\":\"file\",\"size\":4294967296,"
        "\"mtime\":\"2025-03-01T14:05:09.123456789+01:00\",\"mtime_ns\":1740834309123456789,"
        "\"hidden\":false,\"system\":false,\"media\":\"\"}\n"
        "{\"path\":\"/m/.p\",\"name\":\".p\",\"type\":\"fifo\",\"size\":0,\"mtime\":null,"
        "\"mtime_ns\":253402300799000000000,\"hidden\":true,\"system\":true,"
        "\"media\":\"CD01-03\"}\n");
}

// The path and name fields of records written one after another, each as the plain
// functions give it on its own: the writers keep the shared folder prefix's form between
// records, which must never leak into a record of another folder.
class SharedFolderTest : public RecordFileTest {
protected:
    struct PathAndName {
        std::string path;
        std::string name;
    };

    static const std::vector<PathAndName>& cases() {
        // Built once on first use and shared by both tests through the reference.
        static const std::vector<PathAndName> all = {
            {"/m/plain/a", "a"},
            {"/m/plain/b\xff", "b\xff"}, // invalid name, plain folder
            {"/m/plain/c", "c"},         // the folder again after an invalid name
            {"/m/bad\xc3/d", "d"},       // a sequence cut by the slash
            {"/m/bad\xc3/e\"", "e\""},   // the same folder, a name to escape
            {"/m/caf\xc3\xa9/f", "f"},   // valid UTF-8 in the folder
            {"/m/q\"u,o/g", "g"},        // a folder that needs quotes in CSV
            {"/m/q\"u,o/h", "h"},
            {"/m/plain/a", "a"},            // back to a folder seen before
            {"/m/plain/\xa9x", "\xa9x"},    // a name that starts with a continuation
            {"/m/x\xe2\x82/\xac", "\xac"},  // a sequence split across the slash
            {"name", "name"},               // no folder prefix
            {"/m/other/tail", "unrelated"}, // a name that does not end the path
            {"/m/plainx", "x"},             // a name not after a slash
            {"", ""},
        };
        return all;
    }

    std::vector<DataRecord> records() const {
        std::vector<DataRecord> out;
        for (const PathAndName& c : cases()) {
            DataRecord record;
            record.path = c.path;
            record.name = c.name;
            out.push_back(record);
        }
        return out;
    }

    static std::string plainJson(std::string_view key, std::string_view text) {
        std::string out = "\"" + std::string(key) + "\":";
        if (!JsonLinesRecordWriter::AppendString(text, out)) {
            // The base64 sibling is added only when AppendString reports invalid UTF-8, matching
            // the writer's rule.
            out += ",\"" + std::string(key) + "_base64\":\"";
            JsonLinesRecordWriter::AppendBase64(text, out);
            out += "\"";
        }
        return out;
    }

    static std::string plainCsv(std::string_view text) {
        // Quoted only when the text holds a comma, quote, CR or LF, with inner quotes doubled;
        // otherwise it is written as is.
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
            return std::string(text);
        }
        std::string out = "\"";
        for (const char c : text) {
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        return out + "\"";
    }
};

TEST_F(SharedFolderTest, JsonPathsAndNamesAreThoseOfEachRecordAlone) {
    std::string expected;
    for (const PathAndName& c : cases()) {
        // Every other field is the DataRecord default: a file of size 0, mtime 0 shown in the
        // +01:00 local time, neither hidden nor system, and no media field because withMedia is
        // false.
        expected += "{" + plainJson("path", c.path) + "," + plainJson("name", c.name) +
                    ",\"type\":\"file\",\"size\":0,\"mtime\":\"1970-01-01T01:00:00.000000000+"
                    "01:00\",\"mtime_ns\":0,\"hidden\":false,\"system\":false}\n";
    }
    EXPECT_EQ(written(ExportFormat::Jsonl, false, records()), expected);
}

TEST_F(SharedFolderTest, CsvPathsAndNamesAreThoseOfEachRecordAlone) {
    std::string expected = "path,name,type,size,mtime,mtime_ns,hidden,system\r\n";
    for (const PathAndName& c : cases()) {
        expected += plainCsv(c.path) + "," + plainCsv(c.name) +
                    ",file,0,1970-01-01T01:00:00.000000000+01:00,0,false,false\r\n";
    }
    EXPECT_EQ(written(ExportFormat::Csv, false, records()), expected);
}

TEST(DataRecordWriterTypeTest, EveryTypeHasItsName) {
    EXPECT_EQ(DataRecordWriter::TypeName(FileType::File), "file");
    EXPECT_EQ(DataRecordWriter::TypeName(FileType::Folder), "folder");
    EXPECT_EQ(DataRecordWriter::TypeName(FileType::Symlink), "symlink");
    EXPECT_EQ(DataRecordWriter::TypeName(FileType::Fifo), "fifo");
    EXPECT_EQ(DataRecordWriter::TypeName(FileType::Socket), "socket");
    EXPECT_EQ(DataRecordWriter::TypeName(FileType::CharDevice), "char-device");
    EXPECT_EQ(DataRecordWriter::TypeName(FileType::BlockDevice), "block-device");
}

} // namespace
} // namespace zuzozav::test
