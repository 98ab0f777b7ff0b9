#pragma once

#include "export/ExportFormat.h"
#include "library/LibraryQuery.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zuzozav {

/// What a run does: catalogue PATHs (the default) or work on the catalogue library.
enum class CliMode {
    Catalogue,       ///< catalogue the PATHs and write the export
    Import,          ///< add JSON Lines exports (the PATHs) to the library
    Search,          ///< --find, --glob or a filter alone
    ListCatalogues,  ///< --list-catalogues
    RenameCatalogue, ///< --rename-catalogue ID NAME
    ForgetCatalogue, ///< --forget-catalogue ID
};

/// What the command line asks for.
struct CliOptions {
    std::vector<std::string> paths;          ///< the PATHs, as given
    std::string output = "-";                ///< export file; "-" is standard output
    std::optional<std::string> settingsFile; ///< store to read instead of the user's
    std::optional<std::string> logFile;      ///< where to write the processing log; "-": stdout
    bool quiet = false;
    bool help = false;
    bool version = false;
    ExportFormat format = ExportFormat::Text;
    std::optional<int> jobs; ///< threads reading the tree; unset: chosen by the walk
    /// Settings of the "Options" section to override: key string id and value.
    std::vector<std::pair<unsigned, int>> optionOverrides;
    std::optional<std::string> mediaType;
    std::optional<int> mediaNumber;
    std::optional<int> archiveNumber;
    std::optional<int> multiple;

    CliMode mode = CliMode::Catalogue;
    bool addToLibrary = false;              ///< --library, or --library-file in a catalogue run
    std::optional<std::string> libraryFile; ///< unset: the default library
    LibraryQuery query;                     ///< a search's pattern and filters
    std::optional<std::string> inCatalogue; ///< --in: a catalogue's id or name
    std::int64_t catalogueId = 0;           ///< of --rename-catalogue and --forget-catalogue
    std::string catalogueName;              ///< the NAME of --rename-catalogue
};

/// The most threads -j accepts.
inline constexpr int kMaxJobs = 256;

/// Parses the arguments (without the program name) as getopt_long does: options and
/// PATHs in any order, "--" ends the options, bundled short options (-qo FILE) and
/// attached values (-oFILE, --output=FILE). On a usage error returns nothing and sets
/// error to the message.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

} // namespace zuzozav
