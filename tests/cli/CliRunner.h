#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zuzozav {
class FileSystemPort;
} // namespace zuzozav

namespace zuzozav::test {

/// How zuzozav-cli is started.
struct RunOptions {
    /// Above 0: caps the size of every file the program writes, so a write fails part way.
    long fileSizeLimit = 0;
    /// Run in the child just before the program starts, after the standard descriptors
    /// are redirected and the folder changed to cwd, with the capabilities the test has:
    /// to set a limit, a umask, close a descriptor or remove the current folder.
    std::function<void()> inChild;
    /// Start the program without CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER
    /// (see support/LimitedPrivileges.h), with the same uid: root then meets file modes as
    /// any owner does, so a permission test means the same as root and as a normal user.
    /// A child that cannot drop them exits with kFileCapabilitiesKept, saying why.
    bool withoutFileCapabilities = false;
};

/// What one run of zuzozav-cli gave.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs zuzozav-cli with args in folder cwd, with a clean environment holding only env
/// (LOCPATH is passed on; TZDIR points to no time-zone database unless env sets it, so TZ
/// must be a POSIX rule), standard error not a terminal. A fileSizeLimit above 0 caps
/// the size of every file the program writes, so a write fails part way.
CliResult RunCli(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& cwd,
                 long fileSizeLimit = 0);

/// As above, with inChild run in the child just before the program starts, after the
/// standard descriptors are redirected and the folder changed to cwd: to set a limit, a
/// umask, close a descriptor or remove the current folder.
CliResult RunCli(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& cwd,
                 const std::function<void()>& inChild);

/// As above, started as options say.
CliResult RunCli(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& cwd,
                 const RunOptions& options);

/// Runs the command-line front end (zuzozav::RunCli) in a child of this process, reading
/// the tree through fileSystem (a port with faults or hooks that change the tree at a
/// chosen moment), in folder cwd with only env (and LOCPATH) in its environment;
/// standard output and error captured as for RunCli.
CliResult RunCliInProcess(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& cwd,
                          FileSystemPort& fileSystem);

} // namespace zuzozav::test
