#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zuzozav::test {

/// What a program run by RunProgram gave.
struct ProgramResult {
    int status = -1; ///< exit status, or minus the number of the signal that killed it; 127
                     ///< when it could not be started
    std::string out;
    std::string err;
};

/// The path of the program name, looked for on PATH and in /usr/sbin and /sbin (where
/// mkfs tools live for users whose PATH lacks them); empty when there is none.
std::string FindProgram(const std::string& name);

/// In a child before it runs a program: makes target (a standard stream) write to a new
/// file at path, or ends the child with status 127.
void RedirectInChild(const std::string& path, int target);

/// Runs the program at argv[0] (a path) with the arguments argv[1...] in the folder folder
/// (empty: the current one) and waits for it; inChild, when given, runs in the child just
/// before the program is started (it may end the child).
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& folder = {},
                         const std::function<void()>& inChild = {});

} // namespace zuzozav::test
