#include "library/NameIndex.h"

#include "library/NameIndexBuilder.h"
#include "library/NameTrigrams.h"
#include "library/PostingList.h"
#include "library/SqliteStatement.h"

#include <algorithm>
#include <map>
#include <memory>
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

// Keeps of sorted the ids that are also in other (both ascending).
void intersect(std::vector<std::int64_t>& sorted, const std::vector<std::int64_t>& other) {
    std::vector<std::int64_t> both;
    std::set_intersection(sorted.begin(), sorted.end(), other.begin(), other.end(),
                          std::back_inserter(both));
    sorted.swap(both);
}

// Reading a list costs a little per id, testing a name a look-up: a list longer than this
// many times the names left is not read, and the names are tested instead.
constexpr std::int64_t kIdsReadPerName = 256;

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
    while (select.step()) {
        segments.push_back(
            {select.integer(0), select.integer(1), select.integer(2), select.integer(3)});
    }
    return segments;
}

std::int64_t NameIndex::NewSegment(sqlite3* db, std::int64_t first, std::int64_t last,
                                   std::int64_t count) {
    SqliteStatement insert(db, "INSERT INTO name_segments (first_entry, last_entry, entries)"
                               " VALUES (?1, ?2, ?3)");
    insert.bind(1, first);
    insert.bind(2, last);
    insert.bind(3, count);
    insert.step();
    return sqlite3_last_insert_rowid(db);
}

void NameIndex::AddSegment(sqlite3* db, const NameIndexBuilder& builder, std::int64_t first,
                           std::int64_t last, std::int64_t count) {
    if (builder.empty()) {
        return;
    }
    const std::int64_t segment = NewSegment(db, first, last, count);
    SqliteStatement insert(db, kInsertList);
    builder.forEachList([&](std::uint32_t key, const NameIndexBuilder::List& list) {
        insertList(insert, segment, key, list.count, list.bytes);
    });
    Merge(db);
}

void NameIndex::Merge(sqlite3* db) {
    for (;;) {
        std::map<int, std::vector<Segment>> tiers;
        for (const Segment& segment : Segments(db)) {
            tiers[tierOf(segment.count)].push_back(segment);
        }
        const auto full = std::find_if(tiers.begin(), tiers.end(), [](const auto& tier) {
            return static_cast<std::int64_t>(tier.second.size()) >= kFanOut;
        });
        if (full == tiers.end()) {
            return;
        }
        std::int64_t count = 0;
        for (const Segment& segment : full->second) {
            count += segment.count;
        }
        // Nothing is dropped: an empty range.
        Rewrite(db, full->second, 1, 0, count);
    }
}

void NameIndex::Forget(sqlite3* db, std::int64_t first, std::int64_t last, std::int64_t count) {
    for (const Segment& segment : Segments(db)) {
        if (segment.last < first || segment.first > last) {
            continue;
        }
        if (segment.first >= first && segment.last <= last) {
            Remove(db, segment.id);
        } else {
            Rewrite(db, {segment}, first, last, std::max<std::int64_t>(segment.count - count, 0));
        }
    }
}

void NameIndex::Remove(sqlite3* db, std::int64_t segment) {
    for (std::string_view sql : {kDeleteSegment, std::string_view("DELETE FROM name_segments"
                                                                  " WHERE id = ?1")}) {
        SqliteStatement remove(db, sql);
        remove.bind(1, segment);
        remove.step();
    }
}

void NameIndex::Rewrite(sqlite3* db, const std::vector<Segment>& segments, std::int64_t dropFirst,
                        std::int64_t dropLast, std::int64_t count) {
    std::int64_t first = segments.front().first;
    std::int64_t last = segments.front().last;
    for (const Segment& segment : segments) {
        first = std::min(first, segment.first);
        last = std::max(last, segment.last);
    }
    const std::int64_t merged = NewSegment(db, first, last, count);
    // One cursor per segment, each in order of trigram: the lists of one trigram are
    // joined as the cursors pass it.
    std::vector<std::unique_ptr<SqliteStatement>> cursors;
    std::vector<bool> live;
    for (const Segment& segment : segments) {
        auto& cursor = cursors.emplace_back(std::make_unique<SqliteStatement>(db, kSegmentLists));
        cursor->bind(1, segment.id);
        live.push_back(cursor->step());
    }
    SqliteStatement insert(db, kInsertList);
    std::vector<std::int64_t> ids;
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
        ids.clear();
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            if (live[i] && cursors[i]->integer(0) == key) {
                const std::vector<std::int64_t> part = PostingList::Decode(cursors[i]->blob(1));
                ids.insert(ids.end(), part.begin(), part.end());
                live[i] = cursors[i]->step();
            }
        }
        // Segments may cover interleaved ranges once merged: keep the list ascending.
        if (!std::is_sorted(ids.begin(), ids.end())) {
            std::sort(ids.begin(), ids.end());
        }
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        ids.erase(
            std::remove_if(ids.begin(), ids.end(),
                           [&](std::int64_t id) { return id >= dropFirst && id <= dropLast; }),
            ids.end());
        if (!ids.empty()) {
            insertList(insert, merged, static_cast<std::uint32_t>(key),
                       static_cast<std::int64_t>(ids.size()), PostingList::Encode(ids));
        }
    }
    cursors.clear();
    for (const Segment& segment : segments) {
        Remove(db, segment.id);
    }
}

std::vector<std::int64_t> NameIndex::Candidates(sqlite3* db, std::string_view upperText) {
    const std::vector<std::uint32_t> keys = NameTrigrams::KeysOf(upperText);
    SqliteStatement count(db, "SELECT entries FROM name_trigrams WHERE key = ?1");
    SqliteStatement list(db, "SELECT ids FROM name_trigrams WHERE key = ?1");
    std::vector<std::int64_t> found;
    std::vector<std::pair<std::int64_t, std::uint32_t>> byCount;
    for (const Segment& segment : Segments(db)) {
        // Each segment reads its own rarest lists: which trigrams are rare varies.
        byCount.clear();
        for (std::uint32_t key : keys) {
            count.bind(1, rowKey(segment.id, key));
            const bool listed = count.step();
            if (listed) {
                byCount.emplace_back(count.integer(0), key);
            }
            count.reset();
            if (!listed) {
                break;
            }
        }
        if (byCount.size() < keys.size()) {
            continue;
        }
        std::sort(byCount.begin(), byCount.end());
        std::vector<std::int64_t> names;
        for (std::size_t i = 0; i < byCount.size(); ++i) {
            const auto [entries, key] = byCount[i];
            if (i > 0 && entries > kIdsReadPerName * static_cast<std::int64_t>(names.size())) {
                break;
            }
            list.bind(1, rowKey(segment.id, key));
            std::vector<std::int64_t> ids =
                list.step() ? PostingList::Decode(list.blob(0)) : std::vector<std::int64_t>();
            list.reset();
            if (i == 0) {
                names.swap(ids);
            } else {
                intersect(names, ids);
            }
            if (names.empty()) {
                break;
            }
        }
        found.insert(found.end(), names.begin(), names.end());
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace zuzozav
