#include "TolvexApp.h"

#include "ChildProcess.h"
#include "FileTypeRegistration.h"

namespace tolvex {

namespace {

constexpr const char* kHelpFileExtension = "chm";
constexpr const char* kInstallerProgram = "hhupd.exe";
constexpr const char* kQuietSwitch = "/Q";

} // namespace

bool CTolvexApp::InitInstance() {
    if (!IsFileTypeRegistered(kHelpFileExtension)) {
        // The installer's exit code is not read and the registration is not checked again:
        // only the end of its process matters.
        if (std::optional<pid_t> installer =
                StartProgramOnPath({kInstallerProgram, kQuietSwitch})) {
            WaitForProgramEnd(*installer);
        }
    }
    return false;
}

} // namespace tolvex
