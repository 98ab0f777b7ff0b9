#pragma once

#include "platform/DirectoryEntry.h"
#include "platform/FileSystemPort.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zuzozav {

/// Reads a folder tree ahead of the folder walk on I/O threads, so that many folder reads
/// and entry descriptions (system calls that may wait for a disk) are under way at once,
/// beside the making of lines.
///
/// The work is cut into units: a unit reads up to one chunk of a folder's names (the
/// folder is opened by the first), queues the unit for the next chunk, then describes the
/// entries of its chunk and queues the first unit of every folder among them that the
/// walk enters. Each unit has its place in the walk's order, the indices of the entries
/// from the root down to its chunk; the threads always take the earliest unit queued, so
/// they work just ahead of the walk, on sibling folders and chunks in parallel.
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
/// (FileSystemPort::openSubFolder), and a folder that is one of those it lies in, from
/// the root down, is not opened but comes as OpenFailed with kErrorFileSystemLoop, as
/// FolderWalk would have it.
///
/// Bounds: new chunks are read only while fewer than a fixed number of entries wait for
/// the walk (or when the walk waits); a folder stays open only while a unit uses it or
/// sub-folders remain to be opened from it, and the latter are closed first when too
/// many are open (their sub-folders are then opened by path), so depth costs no
/// descriptors. Threads: a fixed number, or, by default, as many as cores while the units
/// keep them busy, and more, up to a limit, while they mostly wait for the device. A
/// thread that cannot be started is done without; with none, the walk runs the units
/// itself when it waits.
class WalkReadAhead {
public:
    /// Which folders are entered: those the folder walk would enter with these settings.
    struct Rules {
        bool excludeHiddenSystem = true; ///< hidden and system folders are not entered
        bool excludeSubFolders = false;  ///< only the first folder is listed
    };

    /// Starts a thread running the function given (throws when it cannot).
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    /// How the reading is done.
    struct Options {
        unsigned threads = 0;      ///< I/O threads; 0: adapt the number to the device
        ThreadStarter startThread; ///< how threads are started; empty: std::thread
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
    /// Stops the threads and waits for them.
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

    /// The rules folders are entered by.
    static bool Enters(const DirectoryEntry& entry, const Rules& rules);
    /// The same for an entry described by its attributes, not "." or "..".
    static bool Enters(std::uint32_t attributes, const Rules& rules);

    /// The threads started so far (for tests).
    std::size_t threadsStarted();
    /// The threads waiting for a unit they may run (for tests).
    std::size_t threadsWaiting();
    /// The most entries read and not yet passed by the walk at any time (for tests).
    std::size_t peakEntriesAhead();
    /// Entries read ahead beyond which only the unit the walk waits for runs.
    static std::size_t EntriesAheadBound();
    /// Entries a unit reads at most while it shares its folder with later units.
    static std::size_t ChunkEntries();

private:
    struct Folder;
    struct Chunk;
    struct Listed;
    struct PathLink;
    /// A chunk of a folder to read, from its entry position on.
    struct Unit {
        std::shared_ptr<Folder> folder;
        std::uint32_t position = 0;
        FolderEnumeration* from = nullptr; ///< the parent's, pinned to open the folder from
        bool chunked = false; ///< read in chunks (else whole): holds one of the chunked slots
    };
    /// What a unit leaves to be closed or freed once m_mutex is released.
    struct Leftovers {
        std::vector<std::unique_ptr<FolderEnumeration>> closed;
        Unit unit;
        void close(std::unique_ptr<FolderEnumeration> enumeration) {
            if (enumeration) {
                closed.push_back(std::move(enumeration));
            }
        }
        bool pending() const { return !closed.empty() || unit.folder; }
        void clear() {
            closed.clear();
            unit = Unit{};
        }
    };
    struct UnitAfter {
        bool operator()(const Unit& a, const Unit& b) const;
    };
    /// Where the walk is in one folder.
    struct Frame {
        std::shared_ptr<Folder> folder;
        Chunk* chunk = nullptr;
        std::size_t nextChunk = 0;
        std::size_t pos = 0;
        bool readErrorGiven = false;
    };
    /// What a thread measures to tell whether its units wait for the device.
    struct Window;

    // Threads' side.
    void startThreads(unsigned count);
    void work(unsigned index);
    bool mayTakeUnit() const;
    bool canRun(unsigned index) const;
    void wakeOne();
    Unit take(Leftovers& leftovers);
    void prepareOpen(Folder& folder, Unit& unit, Leftovers& leftovers);
    void unpinParent(Unit& unit, Leftovers& leftovers);
    void run(Unit& unit, Leftovers& leftovers, std::unique_lock<std::mutex>& lock);
    std::unique_ptr<FolderEnumeration> open(Unit& unit, Leftovers& leftovers, int& error);
    void describe(const Unit& unit, Chunk& chunk, std::vector<std::shared_ptr<Folder>>& children);
    /// Pushes a unit; m_mutex held.
    void push(Unit unit);
    /// Updates what keeps folder open after a use ended; m_mutex held. Returns the
    /// enumeration to close (after unlocking), if any.
    std::unique_ptr<FolderEnumeration> release(Folder& folder);
    /// Closes the least needed folder kept open for its sub-folders; m_mutex held.
    std::unique_ptr<FolderEnumeration> evictOne();
    void adapt(Window& window);

    void freeFolders();

    // The walk's side.
    /// Waits until ready() holds, running units itself when no thread can.
    template <typename Ready>
    void waitFor(std::unique_lock<std::mutex>& lock, Ready ready);
    bool advanceChunk(Frame& frame);
    void flushConsumed();

    FileSystemPort& m_fileSystem;
    Rules m_rules;
    ThreadStarter m_startThread;
    bool m_adaptive;
    unsigned m_warmThreads;          ///< threads while the units keep them busy
    unsigned m_maxThreads;           ///< threads at most
    std::size_t m_maxParked;         ///< folders kept open for their sub-folders at most
    std::size_t m_maxChunkedFolders; ///< folders kept open for their later chunks at most

    // Shared, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_workReady;  ///< threads wait for a unit they may run
    std::condition_variable m_spareReady; ///< threads not needed for now wait to be
    std::condition_variable m_walkReady;  ///< the walk waits for what it needs
    std::vector<Unit> m_queue;            ///< a heap, earliest unit on top
    std::set<Folder*> m_parked;           ///< open only for sub-folders still to open
    std::vector<std::thread> m_threads;
    unsigned m_activeThreads = 0;       ///< threads allowed to take units
    std::size_t m_entriesAhead = 0;     ///< entries read and not yet passed by the walk
    std::size_t m_chunkedFolders = 0;   ///< folders read in chunks whose last is not read
    std::size_t m_peakEntriesAhead = 0; ///< the most m_entriesAhead has been
    std::size_t m_runningUnits = 0;     ///< units taken and not yet done
    std::size_t m_waitingThreads = 0;   ///< threads waiting for a unit
    bool m_walkWaiting = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;

    // The walk's own.
    std::shared_ptr<Folder> m_enter; ///< the folder whose part of the stream comes next
    std::vector<Frame> m_frames;     ///< the folders the walk is in, innermost last
    std::size_t m_consumed = 0;      ///< entries passed and not yet taken off m_entriesAhead
    int m_error = 0;
    FileIdentity m_identity;
};

} // namespace zuzozav
