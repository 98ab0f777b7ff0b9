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
    // Where each text is decoded: those the record keeps (path, name, media and the
    // base64 forms), then the key and any other value being read.
    enum Slot {
        kPathSlot,
        kNameSlot,
        kMediaSlot,
        kPathBase64Slot,
        kNameBase64Slot,
        kKeySlot,
        kValueSlot,
        kSlotCount
    };
    std::string m_decoded[kSlotCount];
};

} // namespace zuzozav
