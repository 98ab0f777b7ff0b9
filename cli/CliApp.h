#pragma once

#include <string>
#include <vector>

namespace zuzozav {

/// Exit statuses of zuzozav-cli.
enum CliExitStatus {
    kExitWritten = 0,
    kExitNoFiles = 1,
    kExitUsage = 2,
    kExitNoSuchPath = 3,
    kExitWriteFailed = 4,
    kExitUnreadable = 5,    ///< written, but some folders or entries could not be read
    kExitOutOfMemory = 6,   ///< nothing written: memory ran out
    kExitLibraryFailed = 7, ///< the catalogue library could not be opened, read or written
};

class FileSystemPort;

/// The command-line front end: catalogues the given paths as one drop and writes the
/// export. Returns the exit status.
int RunCli(const std::vector<std::string>& args);
/// The same, reading the tree through fileSystem (tests give one with faults).
int RunCli(const std::vector<std::string>& args, FileSystemPort& fileSystem);

/// Says that memory ran out and gives the status for it.
int ReportOutOfMemory();

} // namespace zuzozav
