#include "cli/CliApp.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "cli/CliOptions.h"
#include "cli/LibraryCommands.h"
#include "cli/TerminalPrompts.h"
#include "export/ExportFile.h"
#include "platform/ClosedPipe.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixLocaleText.h"
#include "platform/ResolvedPath.h"
#include "session/CatalogueSession.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav {
namespace {

void printError(const std::string& message) {
    std::fputs(FormatMessageText(LoadString(IDS_CLI_ERROR), message).c_str(), stderr);
}

int usageError(const std::string& message) {
    printError(message);
    std::fputs(std::string(LoadString(IDS_CLI_TRY_HELP)).c_str(), stderr);
    return kExitUsage;
}

// Help and version text: a full or closed standard output is an error, not a success.
int printToStandardOutput(const std::string& text) {
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) {
        const int error = errno != 0 ? errno : EIO;
        if (error == EPIPE) {
            ClosedPipe::EndProgram();
        }
        printError(FormatMessageText(LoadString(IDS_STDOUT_WRITE_FAILED), std::strerror(error)));
        return kExitWriteFailed;
    }
    return kExitWritten;
}

// A settings file that was not read gives the defaults, which the user should know.
void warnOfUnreadSettings(const SettingsStore& store) {
    switch (store.readProblem()) {
    case SettingsStore::ReadProblem::None:
        break;
    case SettingsStore::ReadProblem::Unreadable:
        printError(FormatMessageText(LoadString(IDS_CLI_SETTINGS_UNREADABLE), store.path(),
                                     std::strerror(store.readError())));
        break;
    case SettingsStore::ReadProblem::NotAFile:
        printError(FormatMessageText(LoadString(IDS_CLI_SETTINGS_NOT_A_FILE), store.path()));
        break;
    case SettingsStore::ReadProblem::TooLarge:
        printError(FormatMessageText(LoadString(IDS_CLI_SETTINGS_TOO_LARGE), store.path()));
        break;
    }
}

// The settings this run uses: the store's values under the command line's, never written.
void applyOverrides(SettingsStore& store, const CliOptions& options) {
    store.setReadOnly(true);
    const std::string_view section = LoadString(IDS_OPTIONS_SECTION);
    for (const auto& [keyId, value] : options.optionOverrides) {
        store.WriteProfileInt(section, LoadString(keyId), value);
    }
    // The command line exports once, itself, and opens nothing.
    store.WriteProfileInt(section, LoadString(IDS_KEY_EXPORT_DATA), 0);
    store.WriteProfileInt(section, LoadString(IDS_KEY_AUTO_VIEW), 0);
}

bool writeLog(const std::string& path, const std::string& text) {
    if (path == "-") {
        const std::string line = text.empty() ? text : text + "\r\n";
        return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
               std::fflush(stdout) == 0;
    }
    // Through the same writer as the export: an old log is replaced whole or kept.
    ExportFile file;
    if (!file.open(path)) {
        return false;
    }
    file.writeRaw(text);
    if (!text.empty()) {
        file.writeRaw("\r\n");
    }
    if (!file.close()) {
        errno = file.error();
        return false;
    }
    return true;
}

// Whether path names the standard output the program was given ("-", /dev/stdout, ...).
bool isStandardOutput(const std::string& path) {
    struct stat named;
    struct stat out;
    return path == "-" || (stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
                           named.st_dev == out.st_dev && named.st_ino == out.st_ino);
}

// The export writer has already removed a partly written file and kept the old one. An
// export into a pipe whose reader has gone just ends, as grep does.
int exportStatus(TerminalPrompts& prompts, const CliOptions& options) {
    if (prompts.sawWriteFailure() && isStandardOutput(options.output) &&
        ClosedPipe::ReaderGone(STDOUT_FILENO)) {
        ClosedPipe::EndProgram();
    }
    if (prompts.sawOpenFailure() || prompts.sawWriteFailure()) {
        printError(prompts.lastMessage());
        return kExitWriteFailed;
    }
    return kExitWritten;
}

// Why a PATH cannot be catalogued: missing, or the kernel's own reason.
void reportUnusablePath(const std::string& path, const ResolvedPath& resolved) {
    if (resolved.workingFolderFailed) {
        printError(FormatMessageText(LoadString(IDS_CLI_NO_WORKING_FOLDER), path,
                                     std::strerror(resolved.error)));
    } else if (resolved.error == ENOENT || resolved.error == ENOTDIR) {
        printError(FormatMessageText(LoadString(IDS_CLI_NO_SUCH_PATH), path));
    } else {
        printError(FormatMessageText(LoadString(IDS_CLI_PATH_UNUSABLE), path,
                                     std::strerror(resolved.error)));
    }
}

int catalogue(const CliOptions& options, FileSystemPort& fileSystem) {
    std::vector<std::string> paths;
    for (const std::string& path : options.paths) {
        const ResolvedPath resolved = ResolvedPath::Resolve(path);
        if (resolved.path.empty()) {
            reportUnusablePath(path, resolved);
            return kExitNoSuchPath;
        }
        paths.push_back(resolved.path);
    }
    SettingsStore store(options.settingsFile.value_or(SettingsStore::DefaultPath()));
    warnOfUnreadSettings(store);
    applyOverrides(store, options);
    PosixLocaleText locale;
    TerminalPrompts prompts(options, store, !options.quiet && isatty(STDERR_FILENO));
    CatalogueSession session(store, prompts, fileSystem, locale);
    session.setWalkThreads(static_cast<unsigned>(options.jobs.value_or(0)));
    session.setExportFormat(options.format);
    // The library takes the catalogue once the export is written; its failure is told
    // after the export's outcome and never stops the export.
    std::optional<LibraryCommands> library;
    int libraryStatus = kExitWritten;
    const std::time_t made = std::time(nullptr);
    if (options.addToLibrary) {
        library.emplace(options);
        library->setBeforeWaitNotice([&prompts] { prompts.endProgress(); });
        session.setWrittenHook([&](const CatalogueContext& context) {
            libraryStatus = library->addExported(context, paths, made);
        });
    }

    session.ProcessDrop(paths);
    if (session.outOfMemory()) {
        prompts.endProgress();
        return ReportOutOfMemory();
    }
    if (const auto& stopped = session.stoppedAt()) {
        // A PATH gone (or out of reach) by the time its turn came stops the run as one
        // missing at the start does: nothing is written.
        prompts.endProgress();
        reportUnusablePath(options.paths[stopped->index], {{}, stopped->error, false});
        return kExitNoSuchPath;
    }
    if (options.logFile && !writeLog(*options.logFile, session.log().text())) {
        prompts.endProgress();
        if (errno == EPIPE && isStandardOutput(*options.logFile)) {
            ClosedPipe::EndProgram();
        }
        printError(FormatMessageText(LoadString(IDS_CLI_LOG_FAILED), *options.logFile,
                                     std::strerror(errno)));
        return kExitWriteFailed;
    }
    if (prompts.sawNoFiles()) {
        prompts.endProgress();
        printError(std::string(LoadString(IDS_NO_FILES)));
        return kExitNoFiles;
    }
    if (session.state().m_bSaved == 0) {
        session.ExportCatalogue();
    }
    prompts.endProgress();
    if (session.outOfMemory()) {
        return ReportOutOfMemory();
    }
    const int status = exportStatus(prompts, options);
    if (status == kExitWritten && libraryStatus != kExitWritten) {
        return libraryStatus;
    }
    return status == kExitWritten && prompts.sawUnreadable() ? kExitUnreadable : status;
}

} // namespace

int ReportOutOfMemory() {
    printError(std::string(LoadString(IDS_CLI_OUT_OF_MEMORY)));
    return kExitOutOfMemory;
}

int RunCli(const std::vector<std::string>& args) {
    PosixFileSystem fileSystem;
    return RunCli(args, fileSystem);
}

int RunCli(const std::vector<std::string>& args, FileSystemPort& fileSystem) {
    std::string error;
    const auto options = ParseCliOptions(args, error);
    if (!options) {
        return usageError(error);
    }
    if (options->help) {
        return printToStandardOutput(std::string(LoadString(IDS_CLI_USAGE)) +
                                     std::string(LoadString(IDS_CLI_USAGE_FILES)));
    }
    if (options->version) {
        return printToStandardOutput(std::string(LoadString(IDS_CLI_VERSION)));
    }
    // A mistyped settings file must not silently give the defaults.
    struct stat st;
    if (options->settingsFile && stat(options->settingsFile->c_str(), &st) != 0 &&
        (errno == ENOENT || errno == ENOTDIR)) {
        return usageError(
            FormatMessageText(LoadString(IDS_CLI_NO_SETTINGS), *options->settingsFile));
    }
    if (options->mode != CliMode::Catalogue) {
        return LibraryCommands(*options).run();
    }
    return catalogue(*options, fileSystem);
}

} // namespace zuzozav
