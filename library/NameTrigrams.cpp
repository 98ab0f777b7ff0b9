#include "library/NameTrigrams.h"

namespace zuzozav {

bool NameTrigrams::IsUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t lowest = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (size - i < length) {
            return false;
        }
        std::uint32_t value = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            value = value << 6 | (bytes[i + k] & 0x3Fu);
        }
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            (value & 0xFFFE) == 0xFFFE) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string_view NameTrigrams::IndexText(std::string_view upperName) {
    return IsUtf8(upperName) ? upperName : kOddNameToken;
}

std::vector<std::string_view> NameTrigrams::Of(std::string_view text) {
    std::vector<std::string_view> trigrams;
    ForEach(text, [&trigrams](std::string_view trigram) { trigrams.push_back(trigram); });
    return trigrams;
}

std::int64_t NameTrigrams::Key(std::string_view trigram) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (char c : trigram) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    return static_cast<std::int64_t>(hash);
}

std::string NameTrigrams::MatchText(const std::vector<std::string_view>& trigrams) {
    std::string query = "(";
    for (std::string_view trigram : trigrams) {
        query += query.size() > 1 ? " AND \"" : "\"";
        for (char c : trigram) {
            query += c;
            if (c == '"') {
                query += '"';
            }
        }
        query += '"';
    }
    query += ") OR \"";
    query += kOddNameToken;
    query += '"';
    return query;
}

} // namespace zuzozav
