#pragma once

#include "platform/DirectoryEntry.h"
#include "platform/FileSystemPort.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuzozav {

/// Reads a folder tree ahead of the folder walk on a worker thread, so that reading the
/// folders and describing their entries (system calls) runs beside the making of lines.
///
/// The worker walks depth first exactly as the folder walk does and hands over what it
/// meets as one stream, in the order met: for every folder it enters, whether it could be
/// listed, then its entries ("." and ".." left out), then its end. An entry of a folder
/// that the worker entered is followed at once by that folder's part of the stream. The
/// walk takes the stream apart with the same rules, so the order of entries is exactly
/// that of a walk without read-ahead.
///
/// Where the enumeration can describe entries later, the worker shares that work with
/// the reader: while the reader is not far behind, the worker leaves entries it need not
/// look at to be described by the reader when it takes them (folders are entered by the
/// type the folder read gives). An entry is described once, by either thread, the same
/// way. A folder with entries left to the reader stays open until the reader is through
/// it; when opening a folder fails while such folders are open, the worker waits for the
/// reader to close them and tries again, so no folder fails for want of descriptors that
/// a walk without read-ahead would have had.
class WalkReadAhead {
public:
    /// Which folders the worker enters: those the folder walk would enter with these
    /// settings.
    struct Rules {
        bool excludeHiddenSystem = true; ///< hidden and system folders are not entered
        bool excludeSubFolders = false;  ///< only the first folder is listed
    };

    /// Who describes the entries, where the enumeration can describe them later.
    enum class Sharing : std::uint8_t {
        Balanced,   ///< the worker leaves entries to the reader while it keeps up
        WorkerOnly, ///< the worker describes every entry
        ReaderOnly, ///< the worker leaves every entry it can to the reader
    };

    /// One piece of the stream.
    enum class Kind : std::uint8_t {
        Opened,     ///< a folder could be listed; its entries follow
        OpenFailed, ///< a folder could not be listed; nothing of it follows
        Entry,      ///< an entry of the folder being listed
        End,        ///< the folder being listed has no more entries
    };

    /// Starts reading the tree at path at once.
    WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules,
                  Sharing sharing = Sharing::Balanced);
    /// Stops the worker and waits for it.
    ~WalkReadAhead();
    WalkReadAhead(const WalkReadAhead&) = delete;
    WalkReadAhead& operator=(const WalkReadAhead&) = delete;

    /// The next piece of the stream; for an entry, entry is filled and entered tells
    /// whether the worker entered it (its folder's part of the stream comes next).
    /// Rethrows what stopped the worker, if anything did.
    Kind next(DirectoryEntry& entry, bool& entered);

    /// Passes over the part of the stream of a folder the worker entered (from its
    /// Opened or OpenFailed to its End).
    void skipFolder();

    /// The rules the worker enters folders by.
    static bool Enters(const DirectoryEntry& entry, const Rules& rules);

private:
    struct Item {
        Kind kind = Kind::End;
        bool entered = false;
        bool described = true;     ///< Entry: the fields below hold the description
        bool leftToReader = false; ///< End: the folder had entries left to the reader
        FileType fileType = FileType::File;
        EntryType type; ///< Entry: what the folder read told of its type
        std::uint32_t attributes = 0;
        std::uint32_t mtimeNanoseconds = 0;
        std::uint64_t size = 0;
        std::int64_t mtimeSeconds = 0;
        std::size_t nameBegin = 0; ///< the long name, then the short name, in names
        std::uint32_t longLength = 0;
        std::uint32_t shortLength = 0;
        std::shared_ptr<FolderEnumeration> folder; ///< Opened: describes what is left
    };
    /// A batch of items handed over at once, with the names of its entries.
    struct Batch {
        std::vector<Item> items;
        std::string names;
    };

    void run(std::string path);
    /// Reads the folder at path: the tree's own (parent null) or the sub-folder name of
    /// the folder parent enumerates.
    void walk(const std::string& path, FolderEnumeration* parent, const std::string& name);
    std::shared_ptr<FolderEnumeration> open(const std::string& path, FolderEnumeration* parent,
                                            const std::string& name);
    bool readNames(const std::string& path, FolderEnumeration& enumeration);
    void readEntries(const std::string& path, FolderEnumeration& enumeration);
    bool leaveToReader(const EntryType& type) const;
    Item& add(Kind kind);
    Item& addEntry(const DirectoryEntry& entry, bool entered);
    void handOver();
    std::unique_ptr<Batch> takeFreeBatch();
    /// Takes the next batch to read, waiting for it; false when there is none any more.
    bool nextBatch();
    void readerLeaves(bool leftToReader);

    FileSystemPort& m_fileSystem;
    Rules m_rules;
    Sharing m_sharing;

    // Shared between the two threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_batchReady;       ///< the reader waits for a batch
    std::condition_variable m_roomFree;         ///< the worker waits until fewer are ahead
    std::condition_variable m_foldersClosed;    ///< the worker waits for left folders to close
    std::deque<std::unique_ptr<Batch>> m_full;  ///< handed over, in stream order
    std::vector<std::unique_ptr<Batch>> m_free; ///< read, for the worker to reuse
    bool m_finished = false;                    ///< the worker has handed over its last batch
    std::exception_ptr m_failure;
    std::atomic<bool> m_stopping = false;    ///< the reader wants no more
    std::atomic<std::size_t> m_ahead = 0;    ///< batches handed over and not yet read
    std::atomic<std::size_t> m_leftOpen = 0; ///< read folders kept open for the reader

    // The worker's own.
    std::unique_ptr<Batch> m_filling;

    // The reader's own.
    std::unique_ptr<Batch> m_reading;
    std::size_t m_readPos = 0;
    /// The folders the reader is in, innermost last (null where nothing is left to it).
    std::vector<std::shared_ptr<FolderEnumeration>> m_readerFolders;
    std::string m_readerName;

    std::thread m_worker; // last: starts when everything above is ready
};

} // namespace zuzozav
