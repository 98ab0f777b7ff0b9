#pragma once

#include <map>
#include <string>
#include <vector>

namespace zuzozav::test {

/// What one run of zuzozav-cli gave.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs zuzozav-cli with args in folder cwd, with a clean environment holding only env
/// (LOCPATH is passed on), standard error not a terminal. A fileSizeLimit above 0 caps
/// the size of every file the program writes, so a write fails part way.
CliResult RunCli(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& cwd,
                 long fileSizeLimit = 0);

} // namespace zuzozav::test
