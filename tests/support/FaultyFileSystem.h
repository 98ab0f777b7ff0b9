#pragma once

#include "platform/PosixFileSystem.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace zuzozav::test {

/// The real file system with faults that cannot be made for real on demand: folders
/// that cannot be opened, entries that cannot be described (or vanish just before),
/// folder reads that fail part way and items whose lookup fails; and hooks that change
/// the real tree at a chosen moment of a walk, to race it deterministically. Faults and
/// hooks are set before a walk and only read during it.
class FaultyFileSystem final : public FileSystemPort {
public:
    /// A read of a folder that fails after some names ("." and ".." not counted).
    struct ReadFault {
        std::size_t afterNames;
        int error;
    };

    std::map<std::string, int> openFaults;       ///< folder path: error of opening it
    std::map<std::string, int> describeFaults;   ///< entry name: error of describing it
    std::map<std::string, ReadFault> readFaults; ///< folder path: its read fails part way
    std::map<std::string, int> lookupFaults;     ///< item path: error of looking it up

    /// Called with the path of an item just before it is looked up.
    std::function<void(const std::string&)> beforeLookup;
    /// Called with the path of a sub-folder of a walk, after its description and just
    /// before it is opened (by path or from its parent); from the walk's threads, so it
    /// must be safe to call from several at once.
    std::function<void(const std::string&)> beforeSubFolderOpen;

    bool lookupItem(const std::string& path, DirectoryEntry& entry, int& error) override;
    std::unique_ptr<FolderEnumeration> openFolder(const std::string& path, int& error) override;
    std::unique_ptr<FolderEnumeration> openSubFolder(const std::string& path,
                                                     const FileIdentity& expected,
                                                     const FileIdentity& parent,
                                                     int& error) override;

    /// Holds the first read of names of the folder at heldFolder back until releaseHeld():
    /// a folder that is slow on demand (an automount of an unreachable server).
    std::string heldFolder;
    /// Waits until a read of heldFolder is held back.
    void waitUntilHeld() const;
    /// Lets the held read, and every later one, go on.
    void releaseHeld() const;
    /// Called by the read of path's names: waits there while path is held.
    void holdIfHeld(const std::string& path) const;

    /// Wraps the real enumeration of the folder at path with this port's faults.
    std::unique_ptr<FolderEnumeration> wrap(std::unique_ptr<FolderEnumeration> real,
                                            const std::string& path) const;

private:
    PosixFileSystem m_real;
    mutable std::mutex m_holdMutex;
    mutable std::condition_variable m_holdChanged;
    mutable bool m_held = false;
    mutable bool m_released = false;
};

} // namespace zuzozav::test
