/*
 * Starts a test program with posix_spawn, waits for it to end, and collects how it ended together
 * with its combined output. RunProgram routes both output streams into one file and reads that
 * file back once the child has ended. MakeStandInInstaller writes a shell script standing in for
 * the installer. The script records its arguments, and about a second later it creates a done
 * file.
 */
#include "ProgramRun.h"

#include "TempFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

namespace tolvex::test {

namespace {

// The pointers point into `texts`, so those strings must stay alive and unchanged while the array
// is in use. argv and envp must end with nullptr.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& environment,
                         const std::filesystem::path& outputFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before exec. Standard output is opened on the truncated file
    // and standard error is made a copy of it, so both streams land in one file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    std::vector<std::string> arguments{program};
    // A copy is made because NullTerminated needs mutable strings and `environment` is const.
    std::vector<std::string> variables = environment;
    std::vector<char*> argv = NullTerminated(arguments);
    std::vector<char*> envp = NullTerminated(variables);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The actions are destroyed before the error check, so the failure path frees them too.
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program);
    }

    int status = 0;
    // waitpid is retried when a signal interrupts it. Any other failure throws.
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for " + program);
        }
    }
    ProgramResult result;
    result.exitedNormally = WIFEXITED(status);
    // A child ended by a signal has no exit status, so the code is -1.
    result.exitCode = result.exitedNormally ? WEXITSTATUS(status) : -1;
    result.output = ReadTextFile(outputFile);
    return result;
}

void MakeStandInInstaller(const std::filesystem::path& binFolder,
                          const std::filesystem::path& recordFolder, int exitCode) {
    const std::filesystem::path script = binFolder / "hhupd.exe";
    const std::string arguments = (recordFolder / "arguments").string();
    const std::string done = (recordFolder / "done").string();
    std::string content = "#!/bin/sh\n";
    // The first line written is the argument count, then each argument follows on its own line.
    content += "printf '%s\\n' \"$#\" \"$@\" > '" + arguments + "'\n";
    content += "sleep 1\n";
    // The done file appears only after the sleep, about a second after the arguments file.
    content += ": > '" + done + "'\n";
    content += "exit " + std::to_string(exitCode) + "\n";
    WriteTextFile(script, content);
    // The owner may read, write and run the script, and the group may read and run it.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec);
}

} // namespace tolvex::test
