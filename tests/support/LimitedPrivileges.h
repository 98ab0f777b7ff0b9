#pragma once

#include "support/ProgramRun.h"

#include <functional>
#include <string>
#include <vector>

namespace zuzozav::test {

// Permission tests must hold for root as well as for a normal user. Root passes over file
// modes through three capabilities: CAP_DAC_OVERRIDE (read, write and search whatever the
// mode), CAP_DAC_READ_SEARCH (read and search) and CAP_FOWNER (act on files it does not
// own). A process that keeps its uid but lacks them meets file modes as any owner does:
// root cannot read its own mode-0 file or make a file in its own mode-555 folder. The uid
// stays, so the test's own folders (made by that uid) stay reachable wherever they are.

/// The exit status a child gives when it still holds one of the three capabilities after
/// trying to drop them; the reason is written to its standard error.
inline constexpr int kFileCapabilitiesKept = 125;

/// In the calling process (a forked child, before it runs a test's code or starts a
/// program): removes CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER from the
/// effective, permitted, inheritable and ambient sets and, where the process may (it holds
/// CAP_SETPCAP), from the bounding set, and sets no_new_privs, so that no program it
/// starts gets them back, root or not (set-user-id and file capabilities give nothing
/// then). For a normal user this changes nothing it had. False, with errno, when they
/// could not be dropped. The process cannot get them back: call it only in a child.
/// Other capabilities stay (a test may still mount, say). A program root starts gets what
/// the bounding and inheritable sets hold, so lowering those is enough; SECBIT_NOROOT is
/// not needed, and would take every capability at the next exec.
bool DropFileCapabilities();

/// The same, in a forked child: when the capabilities cannot be dropped, writes why to
/// standard error and ends the process at once with kFileCapabilitiesKept.
void DropFileCapabilitiesOrExit();

/// Runs body in a forked child without the three capabilities and gives its exit status:
/// what body returned, 1 when body returned 0 but a GoogleTest check in it failed (its
/// message is printed by the child), kFileCapabilitiesKept when the capabilities could not
/// be dropped, or minus the number of the signal that killed it. The child ends with
/// _exit, so nothing of the parent's (temporary folders, buffered output) is cleaned up
/// or written twice.
int RunWithoutFileCapabilities(const std::function<int()>& body);

/// What a program started by RunProgramWithoutFileCapabilities gave.
/// Starts program argv[0] (a path) with the arguments argv[1...] in a forked child
/// without the three capabilities, with the caller's environment and current folder,
/// and gives its status and what it wrote to standard output and standard error.
ProgramResult RunProgramWithoutFileCapabilities(const std::vector<std::string>& argv);

/// The status of a child waited for: its exit status, or minus the signal that killed it.
int ChildStatus(int waitStatus);

} // namespace zuzozav::test
