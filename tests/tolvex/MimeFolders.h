#pragma once

#include "EnvironmentOverride.h"
#include "TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tolvex::test {

inline const std::string kChmType = "application/vnd.ms-htmlhelp";

// A private set of XDG data folders in a temporary folder: a data home, two data dirs and a
// home folder, none holding a globs2 file until a builder writes one.
class MimeFolders {
public:
    MimeFolders();

    std::filesystem::path Root() const { return m_root.Path(); }
    std::filesystem::path Home() const { return Root() / "home"; }
    std::filesystem::path DataHome() const { return Root() / "data-home"; }
    std::filesystem::path DataDirA() const { return Root() / "data-a"; }
    std::filesystem::path DataDirB() const { return Root() / "data-b"; }
    // "data-a:data-b", as XDG_DATA_DIRS lists them.
    std::string DataDirs() const;

    // Writes `lines` as the mime/globs2 file of `dataFolder`.
    void WriteGlobs(const std::filesystem::path& dataFolder,
                    const std::vector<std::string>& lines) const;
    // A globs2 file with a few common types and `glob` (e.g. "*.chm") for `type`.
    void ListChm(const std::filesystem::path& dataFolder, const std::string& glob = "*.chm",
                 const std::string& type = kChmType) const;
    // A globs2 file with a few common types and no .chm.
    void ListWithoutChm(const std::filesystem::path& dataFolder) const;

    // Points XDG_DATA_HOME, XDG_DATA_DIRS and HOME of this process at these folders.
    void UseInThisProcess(EnvironmentOverride& environment) const;
    // The same three variables as "NAME=value" entries for a child's environment.
    std::vector<std::string> ChildEnvironment() const;

private:
    TempFolder m_root;
};

} // namespace tolvex::test
