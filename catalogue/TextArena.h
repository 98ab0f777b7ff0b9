#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zuzozav {

/// Append-only storage for the texts of a catalogue: large blocks instead of one heap
/// allocation per line. Stored texts keep their address until clear().
class TextArena {
public:
    TextArena() = default;
    /// Takes other's texts (they keep their addresses); other is left as clear() leaves it.
    TextArena(TextArena&& other) noexcept;
    TextArena& operator=(TextArena&& other) noexcept;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    /// Copies text into the arena and returns the copy.
    std::string_view store(std::string_view text);
    /// Copies text and, right after it, trailer into the arena; returns the copy of text.
    /// The trailer's copy starts where the text's ends, unaligned.
    std::string_view store(std::string_view text, std::string_view trailer);
    /// Releases every stored text.
    void clear();
    /// Changes at every clear(), so a holder of stored texts can tell they are gone. No two
    /// arenas of the process share a generation, so a catalogue's arena put back in place of
    /// another (CatalogueState::RestoreCatalogue) is never taken for it.
    std::uint64_t generation() const { return m_generation; }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
    std::uint64_t m_generation = NewGeneration();

    static std::uint64_t NewGeneration();
};

} // namespace zuzozav
