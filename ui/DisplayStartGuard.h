#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

namespace zuzozav {

/// What decides the window system that Qt opens, as the environment and command line give it.
struct DisplaySetting {
    std::string platformArgument; ///< -platform on the command line
    std::string platformVariable; ///< QT_QPA_PLATFORM
    std::string display;          ///< DISPLAY (X11)
    std::string waylandDisplay;   ///< WAYLAND_DISPLAY
    std::string sessionType;      ///< XDG_SESSION_TYPE, which Qt follows when nothing is asked

    /// This process's setting, with the -platform value of the command line (may be empty).
    static DisplaySetting OfThisProcess(std::string platformArgument);
};

/// The one line (without the program's name and the line end) that says why no window could be
/// opened. qtMessages: what Qt said while it tried, which tells a plugin that is not installed
/// from one that could not connect.
std::string DisplayProblem(const DisplaySetting& setting,
                           const std::vector<std::string>& qtMessages);

/// Ends a start on a window system that cannot be opened with one line on standard error and
/// exit status 1. Where Qt's platform plugin cannot start (no display, a display that cannot
/// be opened, no Wayland compositor, a plugin that is not installed), Qt prints lines of advice
/// and aborts from inside the QApplication constructor, so the check is Qt's own attempt: while
/// this object lives, Qt's messages and whatever is written to standard error are held back,
/// and a fatal message prints "zuzozav: " and DisplayProblem() and ends the program with
/// status 1. Create it just before QApplication and let it go just after; what was held is
/// then written to standard error after all, and Qt's messages go to the handler of before.
class DisplayStartGuard {
public:
    explicit DisplayStartGuard(std::string platformArgument);
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;

private:
    /// Gives standard error back and copies what was written to it meanwhile.
    static void PassOnCapture();
    static void CloseCapture();
};

} // namespace zuzozav
