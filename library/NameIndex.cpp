#include "library/NameIndex.h"

#include "library/NameIndexBuilder.h"
#include "library/NameTrigrams.h"
#include "library/PostingList.h"
#include "library/SqliteStatement.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace zuzozav {
namespace {

int tierOf(std::int64_t count) {
    int tier = 0;
    for (; count >= NameIndex::kFanOut; count /= NameIndex::kFanOut) {
        ++tier;
    }
    return tier;
}

// A list costs about a page for every 3,000 ids, testing a name a page or two of entries
// and folders: a list longer than this many times the names left is not read, and the
// names are tested instead.
constexpr std::int64_t kIdsReadPerName = 1024;

// A list's row: its segment and trigram in one integer key. A table keyed by rowid finds
// a row by its key alone; with the two as a composite key, SQLite would read a long list
// whole at each row its search compared.
std::int64_t rowKey(std::int64_t segment, std::uint32_t trigram) {
    return segment << 24 | static_cast<std::int64_t>(trigram);
}

void insertList(SqliteStatement& insert, std::int64_t segment, std::uint32_t trigram,
                std::int64_t count, std::string_view bytes) {
    insert.bind(1, rowKey(segment, trigram));
    insert.bind(2, count);
    insert.bindBlob(3, bytes);
    insert.step();
    insert.reset();
}

constexpr std::string_view kInsertList =
    "INSERT INTO name_trigrams (key, entries, ids) VALUES (?1, ?2, ?3)";
// The rows of segment ?1, and their trigrams.
constexpr std::string_view kDeleteSegment =
    "DELETE FROM name_trigrams WHERE key BETWEEN ?1 * 16777216 AND ?1 * 16777216 + 16777215";
constexpr std::string_view kSegmentLists =
    "SELECT key & 16777215, ids FROM name_trigrams"
    " WHERE key BETWEEN ?1 * 16777216 AND ?1 * 16777216 + 16777215 ORDER BY key";

} // namespace

std::vector<NameIndex::Segment> NameIndex::Segments(sqlite3* db) {
    std::vector<Segment> segments;
    SqliteStatement select(db, "SELECT id, first_entry, last_entry, entries FROM name_segments"
                               " ORDER BY id");
    SqliteStatement ranges(db, "SELECT first_entry, last_entry FROM name_segment_ranges"
                               " WHERE segment_id = ?1 ORDER BY first_entry");
    while (select.step()) {
        Segment& segment = segments.emplace_back(Segment{
            select.integer(0), select.integer(1), select.integer(2), select.integer(3), {}});
        ranges.bind(1, segment.id);
        while (ranges.step()) {
            segment.ranges.push_back({ranges.integer(0), ranges.integer(1)});
        }
        ranges.reset();
    }
    return segments;
}

std::int64_t NameIndex::NewSegment(sqlite3* db, const std::vector<Range>& ranges) {
    std::int64_t count = 0;
    for (const Range& range : ranges) {
        count += range.last - range.first + 1;
    }
    SqliteStatement insert(db, "INSERT INTO name_segments (first_entry, last_entry, entries)"
                               " VALUES (?1, ?2, ?3)");
    insert.bind(1, ranges.front().first);
    insert.bind(2, ranges.back().last);
    insert.bind(3, count);
    insert.step();
    const std::int64_t segment = sqlite3_last_insert_rowid(db);
    SqliteStatement range(db, "INSERT INTO name_segment_ranges VALUES (?1, ?2, ?3)");
    for (const Range& r : ranges) {
        range.bind(1, segment);
        range.bind(2, r.first);
        range.bind(3, r.last);
        range.step();
        range.reset();
    }
    return segment;
}

void NameIndex::AddSegment(sqlite3* db, const NameIndexBuilder& builder, std::int64_t first,
                           std::int64_t last) {
    if (last < first) {
        return;
    }
    // A segment is made even where no name had three bytes: the ranges of the segments
    // are always those of the catalogues, which keeps their sizes exact.
    const std::int64_t segment = NewSegment(db, {{first, last}});
    SqliteStatement insert(db, kInsertList);
    builder.forEachList([&](std::uint32_t key, const NameIndexBuilder::List& list) {
        insertList(insert, segment, key, list.count, list.bytes);
    });
    Merge(db);
}

void NameIndex::Merge(sqlite3* db) {
    for (;;) {
        std::map<int, std::vector<Segment>> tiers;
        for (Segment& segment : Segments(db)) {
            tiers[tierOf(segment.count)].push_back(std::move(segment));
        }
        const auto full = std::find_if(tiers.begin(), tiers.end(), [](const auto& tier) {
            return static_cast<std::int64_t>(tier.second.size()) >= kFanOut;
        });
        if (full == tiers.end()) {
            return;
        }
        // Nothing is dropped: an empty range.
        Rewrite(db, full->second, 1, 0);
    }
}

void NameIndex::Forget(sqlite3* db, std::int64_t first, std::int64_t last) {
    for (const Segment& segment : Segments(db)) {
        const bool holds =
            std::any_of(segment.ranges.begin(), segment.ranges.end(),
                        [&](const Range& r) { return r.first <= last && r.last >= first; });
        if (holds) {
            Rewrite(db, {segment}, first, last);
        }
    }
}

void NameIndex::Clear(sqlite3* db) {
    for (const char* sql : {"DELETE FROM name_trigrams", "DELETE FROM name_segment_ranges",
                            "DELETE FROM name_segments"}) {
        SqliteStatement::Execute(db, sql);
    }
}

void NameIndex::Remove(sqlite3* db, std::int64_t segment) {
    for (std::string_view sql :
         {kDeleteSegment, std::string_view("DELETE FROM name_segment_ranges WHERE segment_id = ?1"),
          std::string_view("DELETE FROM name_segments WHERE id = ?1")}) {
        SqliteStatement remove(db, sql);
        remove.bind(1, segment);
        remove.step();
    }
}

std::vector<NameIndex::Range> NameIndex::JoinedRanges(const std::vector<Segment>& segments,
                                                      std::int64_t dropFirst,
                                                      std::int64_t dropLast) {
    std::vector<Range> pieces;
    for (const auto& segment : segments) {
        for (const Range& r : segment.ranges) {
            if (dropLast < dropFirst || r.last < dropFirst || r.first > dropLast) {
                pieces.push_back(r);
                continue;
            }
            if (r.first < dropFirst) {
                pieces.push_back({r.first, dropFirst - 1});
            }
            if (r.last > dropLast) {
                pieces.push_back({dropLast + 1, r.last});
            }
        }
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> joined;
    for (const Range& r : pieces) {
        if (!joined.empty() && joined.back().last + 1 >= r.first) {
            joined.back().last = std::max(joined.back().last, r.last);
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

namespace {

// The lists of one trigram from several segments joined, less the ids dropFirst to
// dropLast, into bytes; returns how many ids. Where the segments lie one wholly below the
// next (in order), the ids are passed through as they are read; otherwise (ranges that
// interleave after ids were given again) they are gathered in ids and sorted.
std::int64_t joinLists(const std::vector<std::string_view>& lists, bool inOrder,
                       std::int64_t dropFirst, std::int64_t dropLast,
                       std::vector<std::int64_t>& ids, std::string& bytes) {
    const auto dropped = [&](std::int64_t id) { return id >= dropFirst && id <= dropLast; };
    bytes.clear();
    if (inOrder) {
        std::int64_t count = 0;
        std::int64_t previous = 0;
        for (std::string_view list : lists) {
            PostingList::Reader reader(list);
            for (std::int64_t id = 0; reader.next(id);) {
                if (!dropped(id)) {
                    PostingList::AppendNumber(bytes, static_cast<std::uint64_t>(id - previous));
                    previous = id;
                    ++count;
                }
            }
        }
        return count;
    }
    ids.clear();
    for (std::string_view list : lists) {
        PostingList::DecodeInto(list, ids);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.erase(std::remove_if(ids.begin(), ids.end(), dropped), ids.end());
    bytes = PostingList::Encode(ids);
    return static_cast<std::int64_t>(ids.size());
}

} // namespace

void NameIndex::Rewrite(sqlite3* db, const std::vector<Segment>& segments, std::int64_t dropFirst,
                        std::int64_t dropLast) {
    const std::vector<Range> ranges = JoinedRanges(segments, dropFirst, dropLast);
    const std::int64_t merged = ranges.empty() ? -1 : NewSegment(db, ranges);
    std::vector<Segment> ordered = segments;
    std::sort(ordered.begin(), ordered.end(),
              [](const Segment& a, const Segment& b) { return a.first < b.first; });
    const bool inOrder =
        std::adjacent_find(ordered.begin(), ordered.end(), [](const Segment& a, const Segment& b) {
            return a.last >= b.first;
        }) == ordered.end();
    // One cursor per segment, each in order of trigram: the lists of one trigram are
    // joined as the cursors pass it, so only one trigram's lists are held at a time.
    std::vector<std::unique_ptr<SqliteStatement>> cursors;
    std::vector<bool> live;
    for (const Segment& segment : ordered) {
        auto& cursor = cursors.emplace_back(std::make_unique<SqliteStatement>(db, kSegmentLists));
        cursor->bind(1, segment.id);
        live.push_back(merged >= 0 && cursor->step());
    }
    SqliteStatement insert(db, kInsertList);
    std::vector<std::int64_t> ids;
    std::vector<std::string_view> lists;
    std::vector<std::size_t> holding;
    std::string bytes;
    for (;;) {
        std::int64_t key = -1;
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            if (live[i] && (key < 0 || cursors[i]->integer(0) < key)) {
                key = cursors[i]->integer(0);
            }
        }
        if (key < 0) {
            break;
        }
        lists.clear();
        holding.clear();
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            if (live[i] && cursors[i]->integer(0) == key) {
                lists.push_back(cursors[i]->blob(1));
                holding.push_back(i);
            }
        }
        const std::int64_t count = joinLists(lists, inOrder, dropFirst, dropLast, ids, bytes);
        if (count > 0) {
            insertList(insert, merged, static_cast<std::uint32_t>(key), count, bytes);
        }
        // The lists are the cursors' own: they step on only once the lists are joined.
        for (std::size_t i : holding) {
            live[i] = cursors[i]->step();
        }
    }
    cursors.clear();
    for (const Segment& segment : segments) {
        Remove(db, segment.id);
    }
}

std::vector<std::uint32_t> NameIndex::RarestFirst(sqlite3* db, const Segment& largest,
                                                  const std::vector<std::uint32_t>& keys) {
    SqliteStatement count(db, "SELECT entries FROM name_trigrams WHERE key = ?1");
    std::vector<std::pair<std::int64_t, std::uint32_t>> byCount;
    for (std::uint32_t key : keys) {
        count.bind(1, rowKey(largest.id, key));
        byCount.emplace_back(count.step() ? count.integer(0) : 0, key);
        count.reset();
    }
    std::sort(byCount.begin(), byCount.end());
    std::vector<std::uint32_t> order;
    for (const auto& entry : byCount) {
        order.push_back(entry.second);
    }
    return order;
}

std::optional<std::vector<std::int64_t>> NameIndex::Candidates(sqlite3* db,
                                                               std::string_view foldedText) {
    std::vector<Segment> segments = Segments(db);
    if (segments.empty()) {
        return std::vector<std::int64_t>();
    }
    // Which trigrams are rare is much the same in every segment: the largest tells, and
    // each segment then reads its lists in that order, each with one look-up.
    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.count > b.count; });
    const std::vector<std::uint32_t> order =
        RarestFirst(db, segments.front(), NameTrigrams::KeysOf(foldedText));
    SqliteStatement list(db, "SELECT entries, ids FROM name_trigrams WHERE key = ?1");
    std::vector<std::int64_t> found;
    std::vector<std::int64_t> names; // of one segment; its room serves every segment
    for (const Segment& segment : segments) {
        names.clear();
        for (std::size_t i = 0; i < order.size(); ++i) {
            list.bind(1, rowKey(segment.id, order[i]));
            const bool listed = list.step();
            // A list much longer than the names left costs more than testing them.
            const bool worthReading =
                listed && (i == 0 || list.integer(0) <=
                                         kIdsReadPerName * static_cast<std::int64_t>(names.size()));
            if (listed && i == 0 &&
                static_cast<std::int64_t>(found.size()) + list.integer(0) > kMostCandidates) {
                return std::nullopt;
            }
            if (!listed) {
                names.clear();
            } else if (worthReading && i == 0) {
                PostingList::DecodeInto(list.blob(1), names);
            } else if (worthReading) {
                PostingList::KeepCommon(list.blob(1), names);
            }
            list.reset();
            if (names.empty() || !worthReading) {
                break;
            }
        }
        found.insert(found.end(), names.begin(), names.end());
        if (static_cast<std::int64_t>(found.size()) > kMostCandidates) {
            return std::nullopt;
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace zuzozav
