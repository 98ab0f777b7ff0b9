/*
 * Tests that EntryData's encoded form decodes back to the same fields from a buffer at any byte
 * offset, and that path joins folder and tail. expectSame compares the folder by pointer and size,
 * so decoding must give back a view of the caller's same folder string.
 */
#include "catalogue/EntryData.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zuzozav::test {
namespace {

void expectSame(const EntryData& a, const EntryData& b) {
    // Pointer equality, not content: the decoded folder must point at the very same characters.
    EXPECT_EQ(a.folder.data(), b.folder.data());
    EXPECT_EQ(a.folder.size(), b.folder.size());
    EXPECT_EQ(a.tail, b.tail);
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.mtimeSeconds, b.mtimeSeconds);
    EXPECT_EQ(a.mtimeNanoseconds, b.mtimeNanoseconds);
    EXPECT_EQ(a.mediaLabelSize, b.mediaLabelSize);
    EXPECT_EQ(a.fileType, b.fileType);
    EXPECT_EQ(a.hidden, b.hidden);
    EXPECT_EQ(a.system, b.system);
    EXPECT_EQ(a.utcOffset, b.utcOffset);
}

TEST(EntryDataTest, EncodedFormsReadBackAtAnyAlignment) {
    const std::string folder = "/m/folder/";
    EntryData walked;
    walked.folder = folder;
    walked.tail = "name\n\xff";
    walked.nameSize = 6;
    // Extreme values at both ends check that no field is narrowed in the encoding.
    walked.size = std::numeric_limits<std::uint64_t>::max();
    walked.mtimeSeconds = std::numeric_limits<std::int64_t>::min();
    walked.mtimeNanoseconds = 999999999;
    walked.fileType = FileType::Symlink;
    walked.hidden = true;
    walked.utcOffset = -12600; // St. John's: three and a half hours west

    EntryData lookedUp; // a whole path in the tail, the name inside it
    lookedUp.tail = "/m/drive/";
    // Offset 3 and size 5 within "/m/drive/" pick out "drive", as checked after the loop.
    lookedUp.nameOffset = 3;
    lookedUp.nameSize = 5;
    lookedUp.fileType = FileType::Folder;
    lookedUp.system = true;

    EntryData reported = walked;
    reported.mediaLabelSize = 7;
    reported.hidden = false;
    reported.utcOffset = 0; // UTC, which is not "unknown"

    for (const EntryData& data : {walked, lookedUp, reported}) {
        std::string encoded;
        data.encode(encoded);
        // Shifts 0 to 7 put the encoded bytes at every offset modulo 8, so decode must not rely on
        // alignment.
        for (std::size_t shift = 0; shift < 8; ++shift) {
            const std::string buffer = std::string(shift, '#') + encoded;
            const EntryData decoded = EntryData::decode(buffer.data() + shift);
            expectSame(decoded, data);
        }
    }
    EXPECT_EQ(lookedUp.name(), "drive");
}

TEST(EntryDataTest, PathIsFolderAndTail) {
    const std::string folder = "/m/";
    EntryData data;
    data.folder = folder;
    data.tail = "x,y";
    data.nameSize = 3;
    std::string path;
    data.path(path);
    EXPECT_EQ(path, "/m/x,y");
    // hasPath must match the whole folder-and-tail path; a difference in either part fails.
    EXPECT_TRUE(data.hasPath("/m/x,y"));
    EXPECT_FALSE(data.hasPath("/m/x,z"));
    EXPECT_FALSE(data.hasPath("/n/x,y"));
}

} // namespace
} // namespace zuzozav::test
