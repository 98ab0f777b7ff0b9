/*
 * Returns a text's byte trigram keys, ascending and without repeats: "aaaa" yields one key, not
 * two.
 */
#include "library/NameTrigrams.h"

#include <algorithm>

namespace zuzozav {

std::vector<std::uint32_t> NameTrigrams::KeysOf(std::string_view text) {
    std::vector<std::uint32_t> keys;
    ForEach(text, [&keys](std::uint32_t key) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

} // namespace zuzozav
