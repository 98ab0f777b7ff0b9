#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvex {

// The file extensions that the shared MIME database maps to a MIME type, read from the
// mime/globs2 files of the XDG data folders. Only plain extension globs ("*.chm") count.
class MimeGlobDatabase {
public:
    // Reads the globs2 file of every data folder; nullopt when not one of them is readable.
    static std::optional<MimeGlobDatabase> Load();

    // The data folders in order of precedence: $XDG_DATA_HOME (default ~/.local/share), then
    // each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Relative paths are
    // ignored, as the XDG base-directory rules ask.
    static std::vector<std::filesystem::path> DataFolders();

    // Adds the globs of one globs2 file. An extension already known from a file read earlier
    // keeps its type. Returns false when the file cannot be read.
    bool AddGlobsFile(const std::filesystem::path& file);

    // The MIME type listed for an extension such as ".chm", compared without regard to case.
    std::optional<std::string> FindExtension(const std::string& extension) const;

private:
    std::map<std::string, std::string> m_typeByExtension; // key: upper-cased ".EXT"
};

} // namespace tolvex
