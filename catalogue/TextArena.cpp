#include "catalogue/TextArena.h"

#include <cstring>

namespace zuzozav {

std::string_view TextArena::store(std::string_view text) {
    if (text.empty()) {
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
        m_free = m_blocks.back().get();
        m_left = size;
    }
    std::memcpy(m_free, text.data(), text.size());
    const std::string_view copy(m_free, text.size());
    m_free += text.size();
    m_left -= text.size();
    return copy;
}

void TextArena::clear() {
    m_blocks.clear();
    m_free = nullptr;
    m_left = 0;
}

} // namespace zuzozav
