#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvex::test {

// How a program run by RunProgram ended.
struct ProgramResult {
    bool exitedNormally = false; // ended through exit, not a signal
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs `program` (an absolute path, no arguments) with exactly `environment` ("NAME=value")
// and waits for it to end. Its output goes through `outputFile`.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& environment,
                         const std::filesystem::path& outputFile);

// Writes an executable stand-in for the help runtime installer, "hhupd.exe" in `binFolder`.
// It writes its argument count and arguments, one a line, to `recordFolder`/arguments, sleeps
// about a second, writes `recordFolder`/done and exits with `exitCode`.
void MakeStandInInstaller(const std::filesystem::path& binFolder,
                          const std::filesystem::path& recordFolder, int exitCode = 0);

} // namespace tolvex::test
