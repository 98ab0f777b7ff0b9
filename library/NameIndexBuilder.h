#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// Collects the trigram lists of names given in ascending order of entry id, in memory,
/// for one new part of the name index.
class NameIndexBuilder {
public:
    NameIndexBuilder();

    /// Adds entry id (greater than every id added before) with its folded name.
    void add(std::int64_t id, std::string_view foldedName);
    bool empty() const { return m_lists.empty(); }

    struct List {
        std::int64_t last = 0;  ///< the last id added
        std::int64_t count = 0; ///< how many ids
        std::string bytes;      ///< the ids as PostingList encodes them
    };
    /// Calls store(key, list) for each trigram met, by ascending key.
    template <class Store>
    void forEachList(Store store) const {
        for (std::uint32_t index : sortedByKey()) {
            store(m_keys[index], m_lists[index]);
        }
    }

private:
    std::vector<std::uint32_t> sortedByKey() const;

    // A slot for every possible key (2^24): 1 + the index of its list, 0 for none. Taken
    // zeroed from the system, so only the pages of keys met ever cost memory.
    std::unique_ptr<std::uint32_t[], decltype(&std::free)> m_slots;
    std::vector<List> m_lists;
    std::vector<std::uint32_t> m_keys; ///< the key of each of m_lists
};

} // namespace zuzozav
