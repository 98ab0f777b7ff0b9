#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zuzozav {

/// Bytes of whole lines read from a file: what LineBlocks::next fills.
struct LineBlock {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0; ///< room at bytes
    std::size_t size = 0;     ///< bytes of whole lines, each ending in a line feed but
                              ///< perhaps the file's last
};

/// Reads a file in large blocks straight from its descriptor, each cut after its last line
/// feed; the rest of the last line starts the next block. Memory is a block of a mebibyte,
/// or the longest line when that is longer, whatever the size of the file.
class LineBlocks {
public:
    /// Opens path for reading; error() tells why it could not be.
    explicit LineBlocks(const std::string& path);
    ~LineBlocks();
    LineBlocks(const LineBlocks&) = delete;
    LineBlocks& operator=(const LineBlocks&) = delete;

    /// The open file's descriptor, or -1.
    int descriptor() const { return m_fd; }
    /// The system's error number of the open or of the read that failed, or 0.
    int error() const { return m_error; }

    /// Reads the next whole lines into block (whose room is used again, and grown for a
    /// line longer than it); false at the end of the file or on an error.
    bool next(LineBlock& block);

private:
    bool read(LineBlock& block);

    int m_fd = -1;
    int m_error = 0;
    bool m_atEnd = false;
    std::string m_rest; // the start of a line cut at the last block's end
};

} // namespace zuzozav
