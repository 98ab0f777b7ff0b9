/*
 * Checks the name index in passes that share state: segments fills m_lastByFirst and
 * m_ownerByFirst from every segment's ranges, coverage and segmentOf read them, lists fills
 * m_listed with each (id, trigram) it finds, and names compares that set with the trigrams of the
 * folded names. Check runs the passes in that order and stops at the first message, so no pass
 * reads maps that an earlier failing pass left unfinished. Each pass returns empty when its
 * promise holds.
 */
#include "library/NameIndexAudit.h"

#include "library/NameFolding.h"
#include "library/NameTrigrams.h"
#include "library/PostingList.h"
#include "library/SqliteStatement.h"

#include <algorithm>

namespace zuzozav {
namespace {

std::string text(std::int64_t number) {
    return std::to_string(number);
}

} // namespace

std::string NameIndexAudit::Check(sqlite3* db) {
    NameIndexAudit audit(db);
    for (std::string (NameIndexAudit::*part)() :
         {&NameIndexAudit::segments, &NameIndexAudit::coverage, &NameIndexAudit::lists,
          &NameIndexAudit::names}) {
        std::string broken = (audit.*part)();
        if (!broken.empty()) {
            return broken;
        }
    }
    return {};
}

// Each segment has ranges, and records their lowest and highest id and their size.
std::string NameIndexAudit::segments() {
    SqliteStatement select(m_db, "SELECT id, first_entry, last_entry, entries FROM name_segments");
    SqliteStatement ranges(m_db, "SELECT first_entry, last_entry FROM name_segment_ranges"
                                 " WHERE segment_id = ?1 ORDER BY first_entry");
    while (select.step()) {
        const std::int64_t segment = select.integer(0);
        ranges.bind(1, segment);
        std::int64_t first = -1;
        std::int64_t last = -1;
        std::int64_t count = 0;
        while (ranges.step()) {
            const Range r{ranges.integer(0), ranges.integer(1)};
            // emplace fails where any range already read, of this segment or another, starts at
            // the same id; overlaps that start at different ids are caught by coverage.
            if (r.last < r.first || !m_lastByFirst.emplace(r.first, r.last).second) {
                return "segment " + text(segment) + " has a range that is empty or another's";
            }
            m_ownerByFirst[r.first] = segment;
            // The ranges come ascending, so the first range sets first and each later one moves
            // last.
            first = first < 0 ? r.first : first;
            last = r.last;
            count += r.last - r.first + 1;
        }
        ranges.reset();
        // Every accepted range adds at least one, so zero means the segment has no range rows.
        if (count == 0) {
            return "segment " + text(segment) + " has no range";
        }
        // For ranges 10 to 19 and 30 to 34, the row must record 10, 34 and 15.
        if (select.integer(1) != first || select.integer(2) != last || select.integer(3) != count) {
            return "segment " + text(segment) + " records " + text(select.integer(1)) + " to " +
                   text(select.integer(2)) + " (" + text(select.integer(3)) +
                   ") but its ranges are " + text(first) + " to " + text(last) + " (" +
                   text(count) + ")";
        }
    }
    return {};
}

// The segments' ranges are disjoint and together the catalogues' entries, whose ids are
// each catalogue's range.
std::string NameIndexAudit::coverage() {
    std::vector<Range> covered;
    // The map runs by first id, so an overlap is a range starting at or before the end reached so
    // far; touching ranges are joined, 1 to 5 and 6 to 9 giving 1 to 9, so the split among
    // segments does not matter.
    for (const auto& [first, last] : m_lastByFirst) {
        if (!covered.empty() && covered.back().last >= first) {
            return "the ranges from " + text(first) + " overlap";
        }
        if (!covered.empty() && covered.back().last + 1 == first) {
            covered.back().last = last;
        } else {
            covered.push_back({first, last});
        }
    }
    std::vector<Range> catalogued;
    SqliteStatement catalogues(m_db, "SELECT id, first_entry, last_entry, entry_count,"
                                     " (SELECT count(*) FROM entries WHERE id BETWEEN"
                                     " c.first_entry AND c.last_entry) FROM catalogues AS c"
                                     " WHERE entry_count > 0 ORDER BY first_entry");
    while (catalogues.step()) {
        const Range r{catalogues.integer(1), catalogues.integer(2)};
        // The range's width, entry_count and the number of entries rows in the range must all
        // agree: 100 to 149 needs 50 and 50.
        if (r.last - r.first + 1 != catalogues.integer(3) ||
            catalogues.integer(4) != catalogues.integer(3)) {
            return "catalogue " + text(catalogues.integer(0)) + "'s entries are not its range";
        }
        if (!catalogued.empty() && catalogued.back().last + 1 == r.first) {
            catalogued.back().last = r.last;
        } else {
            catalogued.push_back(r);
        }
    }
    const bool same = std::equal(
        covered.begin(), covered.end(), catalogued.begin(), catalogued.end(),
        [](const Range& a, const Range& b) { return a.first == b.first && a.last == b.last; });
    return same ? std::string() : "the segments' ranges are not the catalogues' entries";
}

std::int64_t NameIndexAudit::segmentOf(std::int64_t id) const {
    // The range that could hold id is the last one starting at or before it; with ranges 1 to 5
    // and 10 to 20, id 7 lands on 1 to 5, which ends before 7, so -1.
    auto at = m_lastByFirst.upper_bound(id);
    if (at == m_lastByFirst.begin()) {
        return -1;
    }
    --at;
    return id <= at->second ? m_ownerByFirst.at(at->first) : -1;
}

// Each list counts its ids, ascending and each once, all in its segment's ranges.
std::string NameIndexAudit::lists() {
    SqliteStatement lists(m_db, "SELECT key, entries, ids FROM name_trigrams");
    while (lists.step()) {
        const std::int64_t key = lists.integer(0);
        const std::vector<std::int64_t> ids = PostingList::Decode(lists.blob(2));
        // A stored list must also hold at least one id.
        if (static_cast<std::int64_t>(ids.size()) != lists.integer(1) || ids.empty()) {
            return "the list of " + text(key) + " miscounts its ids";
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Strictly rising ids rule out repeats as well as disorder; the key above its low 24
            // bits is the segment.
            if ((i > 0 && ids[i] <= ids[i - 1]) || segmentOf(ids[i]) != key >> 24) {
                return "the list of " + text(key) + " holds " + text(ids[i]) +
                       " out of order or place";
            }
            m_listed.emplace(ids[i], static_cast<std::uint32_t>(key & 0xFFFFFF));
        }
    }
    return {};
}

// An entry is listed under every trigram of its folded name, and no other.
std::string NameIndexAudit::names() {
    // A set holds each pair once, so a trigram repeated in a name is expected once.
    std::set<std::pair<std::int64_t, std::uint32_t>> expected;
    SqliteStatement names(m_db, "SELECT id, name FROM entries");
    while (names.step()) {
        const std::int64_t id = names.integer(0);
        NameTrigrams::ForEach(NameFolding::Folded(names.text(1)),
                              [&](std::uint32_t key) { expected.emplace(id, key); });
    }
    // Set equality fails on a missing listing and on an extra one alike.
    return m_listed == expected ? std::string()
                                : "the lists are not the trigrams of the folded names";
}

} // namespace zuzozav
