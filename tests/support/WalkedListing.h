#pragma once

#include "platform/FileSystemPort.h"

#include <ostream>
#include <string>
#include <vector>

namespace zuzozav::test {

/// What a walk left: every record with its lines, then what was reported, in order.
struct WalkedListing {
    std::vector<std::string> records; ///< a record's path, then each of its lines
    std::vector<std::string> reports; ///< "path: error" of each part reported unreadable
    int files = 0;

    bool operator==(const WalkedListing&) const = default;
    /// Whether a record has the (upper-cased) path.
    bool hasRecord(const std::string& upperPath) const;
    /// Whether a line names the (upper-cased) entry.
    bool lists(const std::string& upperName) const;
};

void PrintTo(const WalkedListing& walked, std::ostream* out);

/// A tab listing of root (hidden entries included unless excludeHidden), read through
/// fileSystem, read ahead by threads (or not at all).
WalkedListing WalkListing(FileSystemPort& fileSystem, const std::string& root, bool readAhead,
                          unsigned threads, int excludeHidden = 0);

} // namespace zuzozav::test
