#include "ui/DisplayStartGuard.h"

#include "app/StringTable.h"

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace zuzozav {
namespace {

// Qt's platform when none is asked for, as this Qt is built for Linux.
constexpr char kDefaultPlatform[] = "xcb";

std::string OrEmpty(const char* text) {
    return text != nullptr ? text : std::string();
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What Qt tries when no platform is asked for: the session's kind first, where it names one,
// then its default, so that a Wayland session without Qt's Wayland plugin or compositor
// still starts through XWayland.
std::string SessionPlatforms(const std::string& sessionType) {
    if (sessionType == "wayland") {
        return std::string("wayland;") + kDefaultPlatform;
    }
    return kDefaultPlatform;
}

// The platforms Qt tries in turn: "wayland;xcb" names two, "offscreen:configfile=x" one.
std::vector<std::string> PlatformNames(const DisplaySetting& setting) {
    std::string list =
        !setting.platformArgument.empty() ? setting.platformArgument : setting.platformVariable;
    if (list.empty()) {
        list = SessionPlatforms(setting.sessionType);
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty()) {
            names.push_back(entry.substr(0, entry.find(':')));
        }
        start = end + 1;
    }
    return names;
}

bool PluginMissing(const std::string& name, const std::vector<std::string>& qtMessages) {
    const std::string said = "Could not find the Qt platform plugin \"" + name + "\"";
    for (const std::string& message : qtMessages) {
        if (message.find(said) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string PlatformProblem(const std::string& name, const DisplaySetting& setting,
                            const std::vector<std::string>& qtMessages) {
    if (PluginMissing(name, qtMessages)) {
        return FormatMessageText(LoadString(IDS_PLUGIN_NOT_INSTALLED), Quoted(name));
    }
    if (name == "xcb") {
        return setting.display.empty()
                   ? std::string(LoadString(IDS_DISPLAY_NOT_SET))
                   : FormatMessageText(LoadString(IDS_X_DISPLAY_FAILED), Quoted(setting.display));
    }
    if (name.starts_with("wayland")) {
        // Without WAYLAND_DISPLAY the Wayland client library tries "wayland-0".
        const std::string socket =
            setting.waylandDisplay.empty() ? std::string("wayland-0") : setting.waylandDisplay;
        return FormatMessageText(LoadString(IDS_NO_WAYLAND_COMPOSITOR), Quoted(socket));
    }
    return FormatMessageText(LoadString(IDS_PLATFORM_FAILED), Quoted(name));
}

// The messages held while the guard lives, and the handler to give them to afterwards.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    std::string file;
    std::string function;
    int line;
    QString text;
};

struct GuardState {
    std::mutex mutex;
    QtMessageHandler previous = nullptr; ///< as qInstallMessageHandler gave it back
    std::string platformArgument;
    std::vector<HeldMessage> held;
    int standardError = -1; ///< the real standard error while fd 2 is the capture, else -1
    int capture = -1;       ///< a memory file that takes what libraries write to fd 2
};

GuardState& State() {
    static GuardState state;
    return state;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    GuardState& state = State();
    std::unique_lock lock(state.mutex);
    state.held.push_back({type, OrEmpty(context.category), OrEmpty(context.file),
                          OrEmpty(context.function), context.line, text});
    if (type != QtFatalMsg) {
        return;
    }
    // Qt gives up on the window system: say why in one line and end without abort().
    std::vector<std::string> said;
    for (const HeldMessage& message : state.held) {
        said.push_back(message.text.toStdString());
    }
    const std::string problem =
        DisplayProblem(DisplaySetting::OfThisProcess(state.platformArgument), said);
    const std::string line = FormatMessageText(
        LoadString(IDS_START_ERROR), FormatMessageText(LoadString(IDS_NO_WINDOW), problem));
    std::fflush(stdout);
    const int out = state.standardError != -1 ? state.standardError : STDERR_FILENO;
    if (write(out, line.data(), line.size()) < 0) {
        // Nowhere left to say it; the exit status still does.
    }
    _exit(1);
}

} // namespace

DisplaySetting DisplaySetting::OfThisProcess(std::string platformArgument) {
    return {std::move(platformArgument), OrEmpty(std::getenv("QT_QPA_PLATFORM")),
            OrEmpty(std::getenv("DISPLAY")), OrEmpty(std::getenv("WAYLAND_DISPLAY")),
            OrEmpty(std::getenv("XDG_SESSION_TYPE"))};
}

std::string DisplayProblem(const DisplaySetting& setting,
                           const std::vector<std::string>& qtMessages) {
    std::string problem;
    for (const std::string& name : PlatformNames(setting)) {
        if (!problem.empty()) {
            problem += "; ";
        }
        problem += PlatformProblem(name, setting, qtMessages);
    }
    return problem;
}

DisplayStartGuard::DisplayStartGuard(std::string platformArgument) {
    GuardState& state = State();
    {
        std::unique_lock lock(state.mutex);
        state.platformArgument = std::move(platformArgument);
        state.held.clear();
    }
    // What the window-system libraries write straight to standard error ("error:
    // XDG_RUNTIME_DIR is invalid", say) is caught too, so that a failed start says one line.
    std::fflush(stderr);
    state.capture = memfd_create("zuzozav-start", MFD_CLOEXEC);
    state.standardError = state.capture != -1 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (state.standardError == -1 || dup2(state.capture, STDERR_FILENO) == -1) {
        CloseCapture();
    }
    state.previous = qInstallMessageHandler(HoldMessage);
}

DisplayStartGuard::~DisplayStartGuard() {
    GuardState& state = State();
    qInstallMessageHandler(state.previous);
    std::vector<HeldMessage> held;
    {
        std::unique_lock lock(state.mutex);
        held.swap(state.held);
    }
    PassOnCapture();
    // Through Qt's logging again, so whatever handles messages now shows them as usual.
    for (const HeldMessage& message : held) {
        const QMessageLogger logger(message.file.empty() ? nullptr : message.file.c_str(),
                                    message.line,
                                    message.function.empty() ? nullptr : message.function.c_str(),
                                    message.category.c_str());
        const QByteArray text = message.text.toLocal8Bit();
        switch (message.type) {
        case QtDebugMsg:
            logger.debug("%s", text.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", text.constData());
            break;
        case QtWarningMsg:
            logger.warning("%s", text.constData());
            break;
        case QtCriticalMsg:
        case QtFatalMsg: // never held: a fatal message ends the program
            logger.critical("%s", text.constData());
            break;
        }
    }
}

void DisplayStartGuard::PassOnCapture() {
    GuardState& state = State();
    if (state.standardError == -1) {
        return;
    }
    std::fflush(stderr);
    dup2(state.standardError, STDERR_FILENO);
    char buffer[4096];
    lseek(state.capture, 0, SEEK_SET);
    for (ssize_t got; (got = read(state.capture, buffer, sizeof buffer)) > 0;) {
        if (write(STDERR_FILENO, buffer, static_cast<std::size_t>(got)) < 0) {
            break;
        }
    }
    CloseCapture();
}

void DisplayStartGuard::CloseCapture() {
    GuardState& state = State();
    if (state.standardError != -1) {
        close(state.standardError);
    }
    if (state.capture != -1) {
        close(state.capture);
    }
    state.standardError = -1;
    state.capture = -1;
}

} // namespace zuzozav
