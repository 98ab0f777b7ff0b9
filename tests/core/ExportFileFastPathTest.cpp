// The export file copies the runs between line feeds whole. The bytes on disk must be
// exactly the texts written with every line feed turned into CR LF, wherever the
// buffer's edge falls.

#include "export/ExportFile.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuzozav::test {
namespace {

std::string withCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

TEST(ExportFileFastPathTest, EveryLineFeedBecomesCrLfAcrossBufferEdges) {
    TempTree tree;
    const std::string path = tree.path("out.txt");
    std::vector<std::string> pieces = {"", "\n", "\n\n", "plain", "a\nb", "\r\n", "end\n"};
    std::uint64_t state = 1;
    for (int i = 0; i < 3000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::size_t length = (state >> 33) % (i % 100 == 0 ? 300000 : 200);
        std::string piece(length, 'x');
        for (std::size_t k = 0; k < length; k += 1 + (state >> 40) % 97) {
            piece[k] = '\n';
        }
        pieces.push_back(piece);
    }
    pieces.push_back(std::string(3 << 20, '\n')); // more line feeds than the buffer holds
    pieces.push_back(std::string((1 << 20) - 1, 'y') + "\n");

    ExportFile file;
    ASSERT_TRUE(file.open(path));
    std::string expected;
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(file.write(piece));
        expected += withCrLf(piece);
    }
    ASSERT_TRUE(file.close());
    const std::string written = ReadFile(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

} // namespace
} // namespace zuzozav::test
