/*
 * Builds a map from file extension to MIME type out of the globs2 files of the XDG data folders.
 * Load visits DataFolders in order of precedence and hands each mime/globs2 path to AddGlobsFile.
 * AddGlobsFile parses each line through ParseGlobLine, SplitFields and ExtensionOfGlob, and keeps
 * the heaviest line per upper-cased extension within that one file. It then adds only extensions
 * not yet known, so an earlier folder's type wins. FindExtension upper-cases its query and looks
 * it up in the same map.
 */
#include "MimeGlobDatabase.h"

#include "TextCase.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace tolvex {

namespace {

// One line of a globs2 file: "weight:mime/type:glob[:flags]".
struct GlobLine {
    int weight = 0;
    std::string type;
    std::string extension; // the glob without its leading "*", e.g. ".chm"
};

// For example "50:text/plain:*.txt" gives three fields, a text with no colon (even an empty one)
// gives one field, and "a::b" gives an empty middle field.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
         colon = line.find(':', start)) {
        fields.push_back(line.substr(start, colon - start));
        start = colon + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// "*.ext" with nothing else that a glob could match; returns ".ext", or nothing.
std::optional<std::string> ExtensionOfGlob(std::string_view glob) {
    // Needs at least one character after "*.": "*." alone is refused, and "*.tar.gz" gives
    // ".tar.gz".
    if (glob.size() < 3 || glob.substr(0, 2) != "*.") {
        return std::nullopt;
    }
    const std::string_view extension = glob.substr(1);
    // A further wildcard, as in "*.[ch]" or "*.c*", would match more than one extension.
    if (extension.find_first_of("*?[") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(extension);
}

std::optional<GlobLine> ParseGlobLine(std::string_view line) {
    // Drops the CR of a CRLF line end so that the last field holds only the glob.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    const std::vector<std::string_view> fields = SplitFields(line);
    // An optional fourth field of flags, and any fields after it, are ignored.
    if (fields.size() < 3 || fields[1].empty()) {
        return std::nullopt;
    }
    GlobLine parsed;
    const std::string_view weight = fields[0];
    const auto [end, error] =
        std::from_chars(weight.data(), weight.data() + weight.size(), parsed.weight);
    // The whole field must be the number, so "50x" or an empty weight rejects the line.
    if (error != std::errc() || end != weight.data() + weight.size()) {
        return std::nullopt;
    }
    std::optional<std::string> extension = ExtensionOfGlob(fields[2]);
    if (!extension) {
        return std::nullopt;
    }
    parsed.type = std::string(fields[1]);
    parsed.extension = std::move(*extension);
    return parsed;
}

std::optional<std::filesystem::path> AbsolutePathOf(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    std::filesystem::path path(text);
    // A relative value is treated like an unset one, so a relative XDG_DATA_HOME falls back to
    // HOME.
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<MimeGlobDatabase> MimeGlobDatabase::Load() {
    MimeGlobDatabase database;
    bool anyRead = false;
    for (const std::filesystem::path& folder : DataFolders()) {
        // A folder without a readable globs2 file is skipped rather than failing the load.
        if (database.AddGlobsFile(folder / "mime" / "globs2")) {
            anyRead = true;
        }
    }
    if (!anyRead) {
        return std::nullopt;
    }
    return database;
}

std::vector<std::filesystem::path> MimeGlobDatabase::DataFolders() {
    std::vector<std::filesystem::path> folders;
    if (auto dataHome = AbsolutePathOf(std::getenv("XDG_DATA_HOME"))) {
        folders.push_back(*dataHome);
    } else if (auto home = AbsolutePathOf(std::getenv("HOME"))) {
        folders.push_back(*home / ".local" / "share");
    }

    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty variable takes the default list.
    const std::string list =
        dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    for (std::string_view entry : SplitFields(list)) {
        // Empty entries, as from "::", are dropped by AbsolutePathOf.
        if (auto folder = AbsolutePathOf(std::string(entry).c_str())) {
            folders.push_back(*folder);
        }
    }
    return folders;
}

bool MimeGlobDatabase::AddGlobsFile(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload reports a missing path as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    std::ifstream in(file);
    if (!in) {
        return false;
    }
    // Within one file the highest weight wins, the first line among equals.
    std::map<std::string, GlobLine> fileGlobs;
    std::string line;
    while (std::getline(in, line)) {
        std::optional<GlobLine> parsed = ParseGlobLine(line);
        if (!parsed) {
            continue;
        }
        const std::string key = UpperCaseText(parsed->extension);
        auto [found, inserted] = fileGlobs.try_emplace(key, *parsed);
        // For example "50:a/x:*.foo" followed by "80:b/y:*.FOO" share the key ".FOO" and b/y wins;
        // with equal weights a/x would stay.
        if (!inserted && parsed->weight > found->second.weight) {
            found->second = std::move(*parsed);
        }
    }
    // A read error discards the whole file, so nothing from it is merged.
    if (in.bad()) {
        return false;
    }
    for (auto& [key, glob] : fileGlobs) {
        // try_emplace leaves a type from an earlier file in place.
        m_typeByExtension.try_emplace(key, std::move(glob.type));
    }
    return true;
}

std::optional<std::string> MimeGlobDatabase::FindExtension(const std::string& extension) const {
    // The query must carry its dot: "chm" does not find ".CHM".
    const auto found = m_typeByExtension.find(UpperCaseText(extension));
    if (found == m_typeByExtension.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace tolvex
