#include "ui/StoppableFileSystem.h"

#include "catalogue/RunStop.h"
#include "catalogue/WalkReadAhead.h"
#include "platform/PosixFileSystem.h"
#include "platform/SignalsBlockedScope.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace zuzozav {
namespace {

/// One look-up, shared by the thread that makes it and the one that waits for it: whoever
/// is left frees it.
struct Lookup {
    std::string path;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool found = false;
    DirectoryEntry entry;
    int error = 0;
};

} // namespace

StoppableFileSystem::StoppableFileSystem(FileSystemPort& real)
    : m_real(real), m_window(std::this_thread::get_id()) {}

FileSystemPort& StoppableFileSystem::ProcessFileSystem() {
    static PosixFileSystem* const fileSystem = new PosixFileSystem;
    return *fileSystem;
}

void StoppableFileSystem::KeepWhileAbandonedWalksRun(
    std::unique_ptr<StoppableFileSystem> fileSystem) {
    if (WalkReadAhead::AbandonedAlive() == 0) {
        return; // no thread of a stopped walk left: nothing reads through it any more
    }
    // Never freed, reachable to the end: a few bytes for each window that stopped a walk
    // whose threads were still in the file system when it closed.
    static auto* const kept = new std::vector<std::unique_ptr<StoppableFileSystem>>;
    kept->push_back(std::move(fileSystem));
}

bool StoppableFileSystem::lookupItem(const std::string& path, DirectoryEntry& entry, int& error) {
    if (std::this_thread::get_id() != m_window || m_stop == nullptr || !m_stop->active()) {
        return m_real.lookupItem(path, entry, error);
    }
    auto lookup = std::make_shared<Lookup>();
    lookup->path = path;
    try {
        const SignalsBlockedScope signalsBlocked; // the exit signals go to the main thread
        std::thread([lookup, &real = m_real] {
            DirectoryEntry found;
            int failure = 0;
            const bool ok = real.lookupItem(lookup->path, found, failure);
            const std::lock_guard lock(lookup->mutex);
            lookup->found = ok;
            lookup->entry = std::move(found);
            lookup->error = failure;
            lookup->done = true;
            lookup->answered.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return m_real.lookupItem(path, entry, error); // no thread to be had: ask here
    }
    std::unique_lock lock(lookup->mutex);
    while (!lookup->answered.wait_for(lock, RunStop::kPollPeriod, [&] { return lookup->done; })) {
        lock.unlock();
        m_stop->poll(); // RunStopped leaves the look-up to its thread
        lock.lock();
    }
    entry = std::move(lookup->entry);
    error = lookup->error;
    return lookup->found;
}

std::unique_ptr<FolderEnumeration> StoppableFileSystem::openFolder(const std::string& path,
                                                                   int& error) {
    return m_real.openFolder(path, error);
}

std::unique_ptr<FolderEnumeration> StoppableFileSystem::openSubFolder(const std::string& path,
                                                                      const FileIdentity& expected,
                                                                      const FileIdentity& parent,
                                                                      int& error) {
    return m_real.openSubFolder(path, expected, parent, error);
}

} // namespace zuzozav
