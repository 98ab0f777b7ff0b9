#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zuzozav {

class NameIndexBuilder;

/// The library's name index: for each trigram of the upper-cased names (NameTrigrams), the
/// ascending ids of the entries whose names hold it. It is kept in segments, each the
/// lists of some entries (name_segments, name_trigrams): each catalogue added makes one,
/// and whenever kFanOut segments of about the same size are there they are merged into
/// one, so that a search reads few segments and the lists cost little room. All of it
/// runs inside the caller's transaction; failures throw LibraryError.
class NameIndex {
public:
    /// Segments of sizes within a factor of this share a tier; a full tier is merged.
    static constexpr std::int64_t kFanOut = 8;

    /// Stores builder's lists as a new segment of entries first to last (count of them),
    /// then merges segments while a tier is full.
    static void AddSegment(sqlite3* db, const NameIndexBuilder& builder, std::int64_t first,
                           std::int64_t last, std::int64_t count);
    /// Takes the ids first to last (count entries) out of every segment that lists any.
    static void Forget(sqlite3* db, std::int64_t first, std::int64_t last, std::int64_t count);
    /// The ids, ascending, of the entries whose upper-cased names hold every trigram of
    /// upperText, or a few more: those of the rarest trigrams, when the others' lists are
    /// long. Every name holding upperText is among them. upperText has three or more
    /// bytes.
    static std::vector<std::int64_t> Candidates(sqlite3* db, std::string_view upperText);

private:
    struct Segment {
        std::int64_t id;
        std::int64_t first;
        std::int64_t last;
        std::int64_t count;
    };
    static std::vector<Segment> Segments(sqlite3* db);
    /// keys, the rarest in segment largest first.
    static std::vector<std::uint32_t> RarestFirst(sqlite3* db, const Segment& largest,
                                                  const std::vector<std::uint32_t>& keys);
    static std::int64_t NewSegment(sqlite3* db, std::int64_t first, std::int64_t last,
                                   std::int64_t count);
    static void Merge(sqlite3* db);
    static void Rewrite(sqlite3* db, const std::vector<Segment>& segments, std::int64_t dropFirst,
                        std::int64_t dropLast, std::int64_t count);
    static void Remove(sqlite3* db, std::int64_t segment);
};

} // namespace zuzozav
