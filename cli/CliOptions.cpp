#include "cli/CliOptions.h"

#include "app/StringTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace zuzozav {
namespace {

// Switches that set one stored option: key string id and value.
const std::map<std::string, std::pair<unsigned, int>, std::less<>> kOptionSwitches = {
    {"--listing", {IDS_KEY_PROCESS_TYPE, 1}},
    {"--report", {IDS_KEY_PROCESS_TYPE, 0}},
    {"--tab", {IDS_KEY_OUTPUT_FORMAT, 0}},
    {"--padded", {IDS_KEY_OUTPUT_FORMAT, 1}},
    {"--thousands", {IDS_KEY_FORMAT_FILE_SIZE, 1}},
    {"--no-thousands", {IDS_KEY_FORMAT_FILE_SIZE, 0}},
    {"--hidden", {IDS_KEY_EXCLUDE_HIDDEN, 0}},
    {"--no-hidden", {IDS_KEY_EXCLUDE_HIDDEN, 1}},
    {"--subfolders", {IDS_KEY_EXCLUDE_SUBFOLDERS, 0}},
    {"--no-subfolders", {IDS_KEY_EXCLUDE_SUBFOLDERS, 1}},
    {"--directories-only", {IDS_KEY_DIRECTORY_ONLY, 1}},
    {"--with-files", {IDS_KEY_DIRECTORY_ONLY, 0}},
    {"--exclude-empty", {IDS_KEY_EXCLUDE_EMPTY, 1}},
    {"--include-empty", {IDS_KEY_EXCLUDE_EMPTY, 0}},
};

bool parseNumber(const std::string& text, int& value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || n < INT_MIN || n > INT_MAX) {
        return false;
    }
    value = static_cast<int>(n);
    return true;
}

class Parser {
public:
    Parser(const std::vector<std::string>& args, std::string& error)
        : m_args(args), m_error(error) {}

    std::optional<CliOptions> parse() {
        bool onlyPaths = false;
        for (m_pos = 0; m_pos < m_args.size(); ++m_pos) {
            const std::string& arg = m_args[m_pos];
            if (onlyPaths || arg.size() < 2 || arg[0] != '-') {
                m_options.paths.push_back(arg);
            } else if (arg == "--") {
                onlyPaths = true;
            } else if (!parseOption(arg)) {
                return std::nullopt;
            }
        }
        if (m_options.paths.empty() && !m_options.help && !m_options.version) {
            m_error = LoadString(IDS_CLI_MISSING_PATH);
            return std::nullopt;
        }
        return m_options;
    }

private:
    bool parseOption(const std::string& arg) {
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = arg.find('=');
            arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        if (const auto it = kOptionSwitches.find(name);
            it != kOptionSwitches.end() && !inlineValue) {
            m_options.optionOverrides.push_back(it->second);
            return true;
        }
        if (!inlineValue && parseFlag(name)) {
            return true;
        }
        std::string value;
        if (!takeValue(name, inlineValue, value)) {
            return false;
        }
        return parseValued(name, value);
    }

    bool parseFlag(const std::string& name) {
        if (name == "-q" || name == "--quiet") {
            m_options.quiet = true;
        } else if (name == "--help" || name == "-h") {
            m_options.help = true;
        } else if (name == "--version") {
            m_options.version = true;
        } else if (name == "--multiple" || name == "--single") {
            m_options.multiple = name == "--multiple" ? 1 : 0;
        } else {
            return false;
        }
        return true;
    }

    bool takeValue(const std::string& name, const std::optional<std::string>& inlineValue,
                   std::string& value) {
        if (!isValued(name)) {
            m_error = FormatMessageText(LoadString(IDS_CLI_UNKNOWN_OPTION), name);
            return false;
        }
        if (inlineValue) {
            value = *inlineValue;
            return true;
        }
        if (m_pos + 1 >= m_args.size()) {
            m_error = FormatMessageText(LoadString(IDS_CLI_NEEDS_VALUE), name);
            return false;
        }
        value = m_args[++m_pos];
        return true;
    }

    static bool isValued(const std::string& name) {
        return name == "-o" || name == "--output" || name == "--settings" || name == "--log" ||
               name == "--media-type" || name == "--media-number" || name == "--archive-number";
    }

    bool parseValued(const std::string& name, const std::string& value) {
        if (name == "-o" || name == "--output") {
            m_options.output = value;
        } else if (name == "--settings") {
            m_options.settingsFile = value;
        } else if (name == "--log") {
            m_options.logFile = value;
        } else if (name == "--media-type") {
            m_options.mediaType = value;
        } else {
            int number = 0;
            if (!parseNumber(value, number)) {
                m_error = FormatMessageText(LoadString(IDS_CLI_NEEDS_NUMBER), name, value);
                return false;
            }
            (name == "--media-number" ? m_options.mediaNumber : m_options.archiveNumber) = number;
        }
        return true;
    }

    const std::vector<std::string>& m_args;
    std::string& m_error;
    CliOptions m_options;
    std::size_t m_pos = 0;
};

} // namespace

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    return Parser(args, error).parse();
}

} // namespace zuzozav
