#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zuzozav {

/// What the command line asks for.
struct CliOptions {
    std::vector<std::string> paths;          ///< the PATHs, as given
    std::string output = "-";                ///< export file; "-" is standard output
    std::optional<std::string> settingsFile; ///< store to read instead of the user's
    std::optional<std::string> logFile;      ///< where to write the processing log
    bool quiet = false;
    bool help = false;
    bool version = false;
    /// Settings of the "Options" section to override: key string id and value.
    std::vector<std::pair<unsigned, int>> optionOverrides;
    std::optional<std::string> mediaType;
    std::optional<int> mediaNumber;
    std::optional<int> archiveNumber;
    std::optional<int> multiple;
};

/// Parses argv; on a usage error returns nothing and sets error to the message.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

} // namespace zuzozav
