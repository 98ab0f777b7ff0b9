/*
 * Copies texts into blocks it owns and returns views of the copies; block memory never moves, so
 * the views last until clear or destruction. Small texts fill the current block front to back,
 * while one longer than a quarter of kBlockSize gets an exact-size block of its own. clear and
 * moves stamp a fresh generation.
 */
#include "catalogue/TextArena.h"

#include <atomic>
#include <cstring>

namespace zuzozav {

TextArena::TextArena(TextArena&& other) noexcept {
    *this = std::move(other);
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
    if (this != &other) {
        m_blocks = std::move(other.m_blocks);
        m_free = other.m_free;
        m_left = other.m_left;
        // This arena takes the source's generation with its blocks; the source, cleared, gets a
        // new one and holds nothing.
        m_generation = other.m_generation;
        other.clear();
    }
    return *this;
}

std::string_view TextArena::store(std::string_view text) {
    if (text.empty()) {
        // Empty text takes no room; the view returned has a null data pointer.
        return {};
    }
    if (text.size() > m_left) {
        const std::size_t size = text.size() > kBlockSize / 4 ? text.size() : kBlockSize;
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        if (size == text.size()) {
            // An oversized text gets a block of its own; the current block stays in use.
            std::memcpy(m_blocks.back().get(), text.data(), text.size());
            return {m_blocks.back().get(), text.size()};
        }
        // The unused tail of the previous block is abandoned, never reused.
        m_free = m_blocks.back().get();
        m_left = size;
    }
    std::memcpy(m_free, text.data(), text.size());
    const std::string_view copy(m_free, text.size());
    m_free += text.size();
    m_left -= text.size();
    return copy;
}

namespace {

// Copies text and trailer one after the other to out (either may be empty, even null).
void copyBoth(char* out, std::string_view text, std::string_view trailer) {
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
    }
    if (!trailer.empty()) {
        std::memcpy(out + text.size(), trailer.data(), trailer.size());
    }
}

} // namespace

std::string_view TextArena::store(std::string_view text, std::string_view trailer) {
    const std::size_t total = text.size() + trailer.size();
    // Text and trailer go in together so that the trailer follows the text in memory, though the
    // view covers only the text.
    if (total > m_left) {
        const std::size_t size = total > kBlockSize / 4 ? total : kBlockSize;
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        if (size == total) {
            char* const own = m_blocks.back().get();
            copyBoth(own, text, trailer);
            return {own, text.size()};
        }
        m_free = m_blocks.back().get();
        m_left = size;
    }
    copyBoth(m_free, text, trailer);
    const std::string_view copy(m_free, text.size());
    m_free += total;
    m_left -= total;
    return copy;
}

std::uint64_t TextArena::NewGeneration() {
    static std::atomic<std::uint64_t> s_last{0};
    // Shared by every arena: the first number handed out is 1, and each call gets the next.
    return s_last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TextArena::clear() {
    m_generation = NewGeneration();
    m_blocks.clear();
    m_free = nullptr;
    m_left = 0;
}

} // namespace zuzozav
