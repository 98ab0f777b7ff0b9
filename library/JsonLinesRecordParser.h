#pragma once

#include "export/DataRecordSink.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuzozav {

/// Parses the lines of a JSON Lines data export of ours (zuzozav-cli --format jsonl) into
/// records, in place: a string without escapes is a view of the line itself, any other is
/// decoded into the parser's own storage. A record's texts last until the next parse or
/// until the line's bytes change.
class JsonLinesRecordParser {
public:
    /// Parses line into record; returns the reason it is not a record of ours, or nothing.
    /// hasMedia tells whether it carries a media label.
    std::optional<std::string> parse(std::string_view line, DataRecord& record, bool& hasMedia);

private:
    // Decoded texts: path, name, media, path_base64, name_base64, then the key and any
    // other value being read.
    std::string m_decoded[7];
};

} // namespace zuzozav
