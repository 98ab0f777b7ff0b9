#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zuzozav {

class NameIndexBuilder;

/// The library's name index: for each trigram of the folded names (NameTrigrams,
/// NameFolding), the ascending ids of the entries whose names hold it. It is kept in
/// segments, each the lists of the entries of some ranges of ids (name_segments,
/// name_segment_ranges, name_trigrams): each part of a catalogue added makes one, and
/// whenever kFanOut segments of about the same size are there they are merged into one,
/// so that a search reads few segments and the lists cost little room. All of it runs
/// inside the caller's transaction; failures throw LibraryError.
///
/// What holds after every add, forget, merge and rebuild (NameIndexAudit checks it):
/// - the ranges of all segments are disjoint, and together they are exactly the id ranges
///   of the catalogues' entries (first_entry to last_entry, every id an entry);
/// - a segment's row records the lowest and highest id of its ranges and how many ids they
///   hold, and a segment has at least one range;
/// - each list holds ascending ids, each once, all within its segment's ranges, and counts
///   them; an entry is listed, in the segment holding its id, under every trigram of its
///   folded name and no other.
class NameIndex {
public:
    /// Segments of sizes within a factor of this share a tier; a full tier is merged.
    static constexpr std::int64_t kFanOut = 8;

    /// Stores builder's lists as a new segment of the entries first to last (every id of
    /// them an entry), then merges segments while a tier is full.
    static void AddSegment(sqlite3* db, const NameIndexBuilder& builder, std::int64_t first,
                           std::int64_t last);
    /// Takes the ids first to last (a catalogue's) out of the segments that hold any.
    static void Forget(sqlite3* db, std::int64_t first, std::int64_t last);
    /// Drops every segment, for an index to be made again from the entries.
    static void Clear(sqlite3* db);
    /// At most this many ids are ever held for a search: past them, reading every name
    /// costs about as much, in room that does not grow with the library.
    static constexpr std::int64_t kMostCandidates = std::int64_t{1} << 20;

    /// The ids, ascending, of the entries whose folded names hold every trigram of
    /// foldedText, or a few more: those of the rarest trigrams, when the others' lists are
    /// long. Every name holding foldedText is among them. foldedText has three or more
    /// bytes. None (every name is to be read) where there would be more than
    /// kMostCandidates.
    static std::optional<std::vector<std::int64_t>> Candidates(sqlite3* db,
                                                               std::string_view foldedText);

private:
    struct Range {
        std::int64_t first;
        std::int64_t last;
    };
    struct Segment {
        std::int64_t id;
        std::int64_t first;
        std::int64_t last;
        std::int64_t count;
        std::vector<Range> ranges;
    };
    static std::vector<Segment> Segments(sqlite3* db);
    /// keys, the rarest in segment largest first.
    static std::vector<std::uint32_t> RarestFirst(sqlite3* db, const Segment& largest,
                                                  const std::vector<std::uint32_t>& keys);
    static std::int64_t NewSegment(sqlite3* db, const std::vector<Range>& ranges);
    static void Merge(sqlite3* db);
    /// Makes one segment of segments, without the ids dropFirst to dropLast.
    static void Rewrite(sqlite3* db, const std::vector<Segment>& segments, std::int64_t dropFirst,
                        std::int64_t dropLast);
    static void Remove(sqlite3* db, std::int64_t segment);
    /// The ranges of segments joined, less dropFirst to dropLast, ascending, touching ones
    /// made one.
    static std::vector<Range> JoinedRanges(const std::vector<Segment>& segments,
                                           std::int64_t dropFirst, std::int64_t dropLast);
};

} // namespace zuzozav
