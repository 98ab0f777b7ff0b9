#pragma once

#include <string>
#include <string_view>

namespace zuzozav {

/// Lines of a checksum manifest as GNU coreutils' sha256sum writes them, so that
/// `sha256sum -c` (and `xxh128sum -c` for XXH3-128) checks a medium against it.
///
/// A line is the checksum, two spaces (text mode) and the path, byte for byte. A path
/// holding a backslash, a line feed or a carriage return could not stand on one line or
/// be told from an escape: its line starts with a backslash and those bytes are written as
/// \\, \n and \r, as coreutils does.
class ChecksumManifestLine {
public:
    /// Appends the line for the file at path (as the checking tool is to open it) with
    /// the checksum hex to out, its line feed included.
    static void Append(std::string& out, std::string_view hex, std::string_view path);
    /// The line for the file at path with the checksum hex.
    static std::string Of(std::string_view hex, std::string_view path);
    /// True when path's line must be escaped.
    static bool NeedsEscaping(std::string_view path);
};

} // namespace zuzozav
