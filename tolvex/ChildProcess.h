#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvex {

// Starts a program found on PATH with `arguments` (the first is the program's name), in the
// caller's environment and current folder. Returns nullopt when it cannot be started.
std::optional<pid_t> StartProgramOnPath(const std::vector<std::string>& arguments);

// Waits, without a time limit, until the started program has ended.
void WaitForProgramEnd(pid_t pid);

} // namespace tolvex
