#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace zuzozav {

/// Append-only storage for the texts of a catalogue: large blocks instead of one heap
/// allocation per line. Stored texts keep their address until clear().
class TextArena {
public:
    /// Copies text into the arena and returns the copy.
    std::string_view store(std::string_view text);
    /// Releases every stored text.
    void clear();

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
};

} // namespace zuzozav
