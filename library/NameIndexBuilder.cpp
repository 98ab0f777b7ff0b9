/*
 * Collects in memory each trigram's list of entry ids as folded names are added in ascending id
 * order. A table with one slot for every key below 2^24 holds 0 for a trigram not yet met,
 * otherwise its list's position in m_lists plus one; m_keys keeps each list's trigram at the same
 * position, and sortedByKey orders those positions by trigram.
 */
#include "library/NameIndexBuilder.h"

#include "library/NameTrigrams.h"
#include "library/PostingList.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace zuzozav {
namespace {

constexpr std::size_t kKeys = std::size_t{1} << 24;

std::uint32_t* zeroedSlots() {
    // calloc gives the zero every slot needs in order to read as no list yet.
    void* slots = std::calloc(kKeys, sizeof(std::uint32_t));
    if (slots == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t*>(slots);
}

} // namespace

NameIndexBuilder::NameIndexBuilder() : m_slots(zeroedSlots(), &std::free) {}

void NameIndexBuilder::add(std::int64_t id, std::string_view foldedName) {
    NameTrigrams::ForEach(foldedName, [this, id](std::uint32_t key) {
        std::uint32_t& slot = m_slots[key];
        if (slot == 0) {
            m_lists.emplace_back();
            m_keys.push_back(key);
            slot = static_cast<std::uint32_t>(m_lists.size());
            List& list = m_lists.back();
            // A list's first number is the id itself; each later one is the gap from list.last.
            PostingList::AppendNumber(list.bytes, static_cast<std::uint64_t>(id));
            list.last = id;
            list.count = 1;
            return;
        }
        List& list = m_lists[slot - 1];
        // A trigram met twice in one name lists the entry once.
        if (list.last != id) {
            PostingList::AppendNumber(list.bytes, static_cast<std::uint64_t>(id - list.last));
            list.last = id;
            ++list.count;
        }
    });
}

std::vector<std::uint32_t> NameIndexBuilder::sortedByKey() const {
    std::vector<std::uint32_t> order(m_lists.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return m_keys[a] < m_keys[b]; });
    return order;
}

} // namespace zuzozav
