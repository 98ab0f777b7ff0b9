/*
 * Builds checksum-manifest lines: Of wraps Append, and Append escapes the path only when
 * NeedsEscaping finds a backslash, line feed or carriage return in it.
 */
#include "catalogue/ChecksumManifestLine.h"

namespace zuzozav {

bool ChecksumManifestLine::NeedsEscaping(std::string_view path) {
    return path.find_first_of("\\\n\r") != std::string_view::npos;
}

void ChecksumManifestLine::Append(std::string& out, std::string_view hex, std::string_view path) {
    const bool escaped = NeedsEscaping(path);
    // For hex ff and path a\b the line is \ff  a\\b and a line feed; the leading backslash marks
    // the escaped form.
    if (escaped) {
        out += '\\';
    }
    out += hex;
    out += "  ";
    if (!escaped) {
        out += path;
    } else {
        for (const char c : path) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
            }
        }
    }
    out += '\n';
}

std::string ChecksumManifestLine::Of(std::string_view hex, std::string_view path) {
    std::string line;
    Append(line, hex, path);
    return line;
}

} // namespace zuzozav
