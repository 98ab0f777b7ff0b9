#pragma once

#include "catalogue/OpenFolderCache.h"
#include "catalogue/ReadAheadFolder.h"
#include "catalogue/ReadAheadThreads.h"
#include "catalogue/RunStop.h"
#include "platform/DirectoryEntry.h"
#include "platform/FileSystemPort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuzozav {

/// Reads a folder tree ahead of the folder walk on I/O threads, so that many folder reads
/// and entry descriptions (system calls that may wait for a disk) are under way at once,
/// beside the making of lines. This class is the traversal: the order of the units and
/// the consumer's stream. The queue, the threads and the bound on memory are
/// ReadAheadThreads'; which folders stay open is OpenFolderCache's; what a folder holds,
/// and who owns whom, is ReadAheadFolder's.
///
/// The work is cut into units: a unit reads up to one chunk of a folder's names (the
/// folder is opened by the first), queues the unit for the next chunk, then describes the
/// entries of its chunk and queues the first unit of every folder among them that the
/// walk enters. (A folder the cache has no chunked slot for is read whole by its first
/// unit.) Each unit has its place in the walk's order, the indices of the entries from
/// the root down to its chunk; the threads always take the earliest unit queued, so they
/// work just ahead of the walk, on sibling folders and chunks in parallel.
///
/// The walk takes one stream, in the order of a walk without read-ahead: for every folder
/// entered, whether it could be listed, then its entries ("." and ".." left out, those
/// that vanished too), each entry of an entered folder followed at once by that folder's
/// part of the stream, then its end. An entry that cannot be described, and a folder
/// whose read fails part way, come as Unreadable pieces in their place. Entries are
/// entered by their description, so the stream is the same whatever the number of
/// threads and whichever finishes first.
///
/// Sub-folders are opened only as what their folder's read described them
/// (FileSystemPort::openSubFolder, or FolderEnumeration::openChild from the parent), and
/// a folder that is one of those it lies in, from the root down, is not opened but comes
/// as OpenFailed with kErrorFileSystemLoop, as FolderWalk would have it.
///
/// Dropping a read-ahead, at its end or before, stops its threads and frees every folder
/// and closes every descriptor of the tree. A walk the user stops (Options::stop) need not
/// wait for that: Abandon leaves the threads to end on their own.
class WalkReadAhead {
public:
    /// Which folders are entered: those the folder walk would enter with these settings.
    struct Rules {
        bool excludeHiddenSystem = true; ///< hidden and system folders are not entered
        bool excludeSubFolders = false;  ///< only the first folder is listed
    };

    /// Starts a thread running the function given (throws when it cannot).
    using ThreadStarter = ReadAheadThreads::ThreadStarter;

    /// How the reading is done.
    struct Options {
        unsigned threads = 0;      ///< I/O threads; 0: adapt the number to the device
        ThreadStarter startThread; ///< how threads are started; empty: std::thread
        /// While the walk waits for the threads, it polls this every RunStop::kPollPeriod
        /// and ends the wait with RunStopped once a stop is asked for; none: it just waits.
        RunStop* stop = nullptr;
    };

    /// One piece of the stream.
    enum class Kind : std::uint8_t {
        Opened,     ///< a folder could be listed; its entries follow
        OpenFailed, ///< a folder could not be listed (error tells why); nothing of it follows
        Entry,      ///< an entry of the folder being listed
        Unreadable, ///< an entry that could not be described (its name and what its folder
                    ///< read told of its type), or, with no name, the rest of the folder
                    ///< being listed could not be read; error tells why
        End,        ///< the folder being listed has no more entries
    };

    /// Starts reading the tree at path at once.
    WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules, Options options);
    /// The same with the default options.
    WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules);
    /// Stops the threads and waits for them, then frees what was read.
    ~WalkReadAhead();
    WalkReadAhead(const WalkReadAhead&) = delete;
    WalkReadAhead& operator=(const WalkReadAhead&) = delete;

    /// The next piece of the stream; for an entry, entry is filled and entered tells
    /// whether its folder's part of the stream comes next. Rethrows what stopped a
    /// thread, if anything did.
    Kind next(DirectoryEntry& entry, bool& entered);
    /// The error number of the last OpenFailed or Unreadable piece.
    int error() const { return m_error; }
    /// The folder of the last Opened piece.
    const FileIdentity& identity() const { return m_identity; }

    /// Passes over the part of the stream of a folder entered (from its Opened or
    /// OpenFailed to its End).
    void skipFolder();

    /// Drops a read-ahead without waiting for its threads, some of which may be held up in
    /// a request the file system does not answer: they are told to stop, and a thread of
    /// its own waits for them and frees the read-ahead, whose results nobody reads. The
    /// file system it reads must outlive that.
    static void Abandon(std::unique_ptr<WalkReadAhead> readAhead);
    /// The read-ahead abandoned and not yet freed (for tests).
    static std::size_t AbandonedAlive();

    /// The rules folders are entered by.
    static bool Enters(const DirectoryEntry& entry, const Rules& rules);
    /// The same for an entry described by its attributes, not "." or "..".
    static bool Enters(std::uint32_t attributes, const Rules& rules);

    /// The threads started so far (for tests).
    std::size_t threadsStarted() { return m_threads.threadsStarted(); }
    /// The threads waiting for a unit they may run (for tests).
    std::size_t threadsWaiting() { return m_threads.threadsWaiting(); }
    /// The most entries read and not yet passed by the walk at any time (for tests).
    std::size_t peakEntriesAhead() { return m_threads.peakEntriesAhead(); }
    /// Entries read ahead beyond which only the unit the walk waits for runs.
    static std::size_t EntriesAheadBound() { return ReadAheadThreads::EntriesAheadBound(); }
    /// Entries a unit reads at most while it shares its folder with later units.
    static std::size_t ChunkEntries();

private:
    using Folder = ReadAheadFolder;
    using Unit = ReadAheadThreads::Unit;
    using Leftovers = ReadAheadThreads::Leftovers;

    /// Where the walk is in one folder.
    struct Frame {
        std::shared_ptr<Folder> folder;
        Folder::Chunk* chunk = nullptr;
        std::size_t nextChunk = 0;
        std::size_t pos = 0;
        bool readErrorGiven = false;
    };

    // The threads' side: a unit's work.
    void run(Unit& unit, Leftovers& leftovers, std::unique_lock<std::mutex>& lock);
    std::unique_ptr<FolderEnumeration> open(Unit& unit, Leftovers& leftovers, int& error);
    void describe(const Unit& unit, Folder::Chunk& chunk,
                  std::vector<std::shared_ptr<Folder>>& children);
    /// The lock held: queues folder's first unit.
    void queueFolder(std::shared_ptr<Folder> folder);
    void freeFolders();

    // The walk's side.
    bool advanceChunk(Frame& frame);
    void flushConsumed();

    FileSystemPort& m_fileSystem;
    Rules m_rules;
    // The I/O side and the cache share one lock, the threads' (see ReadAheadThreads).
    ReadAheadThreads m_threads;
    OpenFolderCache m_cache;

    // The walk's own.
    std::shared_ptr<Folder> m_enter; ///< the folder whose part of the stream comes next
    std::vector<Frame> m_frames;     ///< the folders the walk is in, innermost last
    std::size_t m_consumed = 0;      ///< entries passed and not yet told to m_threads
    int m_error = 0;
    FileIdentity m_identity;
};

} // namespace zuzozav
