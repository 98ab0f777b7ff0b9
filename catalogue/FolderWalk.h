#pragma once

#include "catalogue/CatalogueContext.h"
#include "platform/DirectoryEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace zuzozav {

class EntryLines;
class FolderEnumeration;
class WalkReadAhead;

/// Lists a folder and, depth first, the folders beneath it.
///
/// A walk reads the tree ahead on I/O threads (see WalkReadAhead); the entries are still
/// met, turned into lines and stored in exactly the order of a walk without it, and the
/// settings are still read for every entry: where they say otherwise than when the walk
/// began, the walk leaves the read-ahead aside for the folders concerned.
///
/// Without read-ahead a folder's entries are all read and described before the walk
/// descends, so no folder stays open beneath it: depth costs no descriptors.
///
/// A folder that cannot be listed, an entry that cannot be described and a folder whose
/// read fails part way are reported to the prompts port (reportUnreadable), in the
/// walk's order; what could not be read is left out, never made up.
///
/// The walk never leaves the tree it is given: a sub-folder is opened only as what its
/// folder described (FileSystemPort::openSubFolder), so one replaced by a link or another
/// folder since is reported (kErrorFolderReplaced) and left out; and a folder that is
/// one of the folders it lies in, from the top down (a bind mount of a folder inside
/// itself), is not entered again but reported (kErrorFileSystemLoop). Only the folders
/// on the current path count: a file system that gives an inode number again to another
/// folder elsewhere is no loop.
class FolderWalk {
public:
    FolderWalk(const CatalogueContext& context, EntryLines& lines)
        : m_context(context), m_lines(lines) {}

    /// Walks the folder at path; described is what looking up path gave, if the caller
    /// did (its data then need not be looked up again). In a directory listing every
    /// folder walked gets a record, appended after the records of the folders beneath
    /// it. Returns false when the folder could not be listed (it then has no record).
    bool WalkFolder(const std::string& path, const DirectoryEntry* described = nullptr);

    /// The path of the entry name inside the folder path.
    static std::string SubFolderPath(const std::string& path, const std::string& name);

    /// Whether walks read ahead on I/O threads (the default).
    void setReadAhead(bool readAhead) { m_readAhead = readAhead; }
    /// How many I/O threads read ahead; 0 (the default) adapts the number to the device.
    void setThreads(unsigned threads) { m_threads = threads; }

private:
    /// An entry read without read-ahead: described, or the reason it could not be.
    struct ReadEntry {
        DirectoryEntry entry;
        int error = 0;
    };

    /// Walks path, taking its entries from readAhead, or from the file system when null;
    /// top for the folder the walk was asked for, described as for WalkFolder, else the
    /// folder's entry in the folder walked before.
    bool walk(const std::string& path, WalkReadAhead* readAhead, const DirectoryEntry* described,
              bool top = false);
    /// Opens the folder at path (described as for walk) and puts it on the current path
    /// (walk takes it off), reads and describes every entry ("." and ".." left out), then
    /// closes it. Returns false, having reported why, when it cannot be listed; readError
    /// is the error of a read that failed part way (0 when none did).
    bool readFolder(const std::string& path, const DirectoryEntry* described, bool top,
                    std::vector<ReadEntry>& entries, int& readError);
    /// Opens the folder at path for readFolder: a sub-folder only as described, and not
    /// when it is on the current path (error kErrorFileSystemLoop).
    std::unique_ptr<FolderEnumeration>
    openFolder(const std::string& path, const DirectoryEntry* described, bool top, int& error);
    /// Whether a folder known as identity is one of the folders the walk is in.
    bool onCurrentPath(const FileIdentity& identity) const;
    /// Reports the folder at path that could not be listed; anyItem for the folder the
    /// walk was asked for when no look-up told it is one (a drive-root drop's path, which
    /// may be a file).
    void reportOpenFailure(const std::string& path, int error, bool anyItem);
    /// Reports entry of the folder at path (the folder itself when entry has no name).
    void reportUnreadable(const std::string& path, const DirectoryEntry& entry, int error);

    CatalogueContext m_context;
    EntryLines& m_lines;
    std::vector<FileIdentity> m_currentPath; ///< the folders the walk is in, top first
    bool m_readAhead = true;
    unsigned m_threads = 0;
};

} // namespace zuzozav
