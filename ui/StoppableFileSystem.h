#pragma once

#include "platform/FileSystemPort.h"

#include <memory>
#include <thread>

namespace zuzozav {

class RunStop;

/// The file system as the desktop program's catalogue run sees it. The run looks its
/// dropped paths up on the window's thread; here each such look-up is made on a thread of
/// its own while the window's thread polls the run's stop (which lets the window answer),
/// so a file system that does not answer never holds the window, and a stop leaves the
/// request to end on its own, its answer unread. Everything else (the folder walk's
/// read-ahead asks from its own threads) goes straight to the real file system.
class StoppableFileSystem final : public FileSystemPort {
public:
    /// real must outlive every request (see ProcessFileSystem); stop is polled while a
    /// look-up made on the constructing thread, during work that can be stopped, waits.
    explicit StoppableFileSystem(FileSystemPort& real);

    void setStop(RunStop* stop) { m_stop = stop; }

    /// The process's own POSIX file system, never destroyed: a request left to end on its
    /// own may still use it while the program exits.
    static FileSystemPort& ProcessFileSystem();
    /// Frees fileSystem, unless a walk the user stopped may still have threads that read
    /// through it (WalkReadAhead::Abandon): then it is kept to the end of the process.
    static void KeepWhileAbandonedWalksRun(std::unique_ptr<StoppableFileSystem> fileSystem);

    bool lookupItem(const std::string& path, DirectoryEntry& entry, int& error) override;
    std::unique_ptr<FolderEnumeration> openFolder(const std::string& path, int& error) override;
    std::unique_ptr<FolderEnumeration> openSubFolder(const std::string& path,
                                                     const FileIdentity& expected,
                                                     const FileIdentity& parent,
                                                     int& error) override;

private:
    FileSystemPort& m_real;
    RunStop* m_stop = nullptr;
    std::thread::id m_window;
};

} // namespace zuzozav
