#pragma once

#include "platform/DirectoryEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuzozav {

/// One entry as a data export describes it: its exact path and name and what the walk
/// found, before any formatting. Kept encoded in the catalogue's arena right after the
/// entry's line (or for a folder record, on its own), so it follows the line when the
/// lines are sorted.
///
/// The path is folder + tail: the entries of one walked folder share the folder's text,
/// stored once, and keep only their name as the tail; a path looked up on its own keeps
/// all of it in the tail. The name is a part of the tail.
struct EntryData {
    /// Stands for the encoded data of a folder record whose folder could not be looked
    /// up: it has no data record.
    static constexpr char kNone[] = "";

    std::string_view folder;            ///< the path's first part, kept elsewhere in the arena
    std::string_view tail;              ///< the rest of the path
    std::uint32_t nameOffset = 0;       ///< where the name begins in tail
    std::uint32_t nameSize = 0;         ///< bytes of the name
    std::uint64_t size = 0;             ///< as the text export counts it
    std::int64_t mtimeSeconds = 0;      ///< last-write time, seconds since 1970 UTC
    std::uint32_t mtimeNanoseconds = 0; ///< fraction of the last-write second
    std::uint32_t mediaLabelSize = 0;   ///< bytes of the media label that end a report line
    FileType fileType = FileType::File; ///< never a link's target
    bool hidden = false;                ///< the walk's hidden attribute
    bool system = false;                ///< the walk's system attribute
    /// The local offset (seconds east of UTC) at the last-write time, where the walk
    /// looked it up for the line's date.
    std::optional<std::int32_t> utcOffset;

    /// Takes the size, time, type and attributes of what the walk found.
    void describe(const DirectoryEntry& entry);
    /// The entry's last path component.
    std::string_view name() const { return tail.substr(nameOffset, nameSize); }
    /// Sets out to the whole path.
    void path(std::string& out) const;
    /// True when the whole path is path.
    bool hasPath(std::string_view path) const;

    /// Sets out to the encoded form: the fields and the tail's bytes; the folder's text is
    /// referred to, not copied, and must outlive the encoded form.
    void encode(std::string& out) const;
    /// Reads what encode wrote (from any address, aligned or not).
    static EntryData decode(const char* encoded);
};

} // namespace zuzozav
