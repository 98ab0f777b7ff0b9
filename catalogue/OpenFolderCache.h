#pragma once

#include "catalogue/ReadAheadFolder.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace zuzozav {

/// Which folders of a read-ahead hold a descriptor, and when each may be closed.
///
/// Every member is called with the read-ahead's lock held (the mutex given), except
/// Pin's destructor, which takes it. Enumerations are never closed under the lock:
/// those to close go to a Closed list, emptied by the caller after unlocking.
///
/// A folder's enumeration stays open while it is
/// - pinned (Pin): a unit of it is queued or running, or a sub-folder is being opened
///   from it; a pinned folder is never closed;
/// - or else parked: sub-folders queued remain to be opened from it. A parked folder may
///   be closed at any time (evicted, the shallowest first: the walk goes depth first, so
///   its sub-folders are opened last); they are then opened by path.
/// Otherwise it is closed at once.
///
/// Bounds, so that depth costs no descriptors: at most maxParked folders are parked;
/// at most maxChunked folders are read in chunks (a later chunk queued pins its
/// folder), the others are read whole by their first unit. So the descriptors open are
/// at most maxParked + maxChunked + two per running unit (its folder and the parent it
/// opens it from), whatever the depth; when they run out all parked ones are closed.
class OpenFolderCache {
public:
    using Closed = std::vector<std::unique_ptr<FolderEnumeration>>;

    /// Keeps a folder's enumeration open (or, before it is opened, the folder from being
    /// closed once it is) for as long as it lives. Release it under the lock with
    /// release(); one dropped unreleased takes the lock itself, so a held pin is never
    /// dropped, nor assigned over, under the lock (units pin only once queued, and give
    /// their pins back under the lock even when they throw).
    class Pin {
    public:
        Pin() = default;
        Pin(Pin&& other) noexcept;
        Pin& operator=(Pin&& other) noexcept;
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
        ~Pin();

        /// The lock held: unpins; the enumeration, if it is to close, goes to closed.
        void release(Closed& closed);
        explicit operator bool() const { return m_folder != nullptr; }

    private:
        friend class OpenFolderCache;
        Pin(OpenFolderCache& cache, ReadAheadFolder& folder) noexcept;

        OpenFolderCache* m_cache = nullptr;
        ReadAheadFolder* m_folder = nullptr;
    };

    OpenFolderCache(std::mutex& mutex, std::size_t maxParked, std::size_t maxChunked);
    OpenFolderCache(const OpenFolderCache&) = delete;
    OpenFolderCache& operator=(const OpenFolderCache&) = delete;

    /// Pins folder (opened or not).
    Pin pin(ReadAheadFolder& folder) noexcept;
    /// Pins folder's parent to open folder from, where the parent is still open; an
    /// empty pin where it is not (folder is then opened by path). Makes room first when
    /// too many folders are parked.
    Pin pinParentToOpen(ReadAheadFolder& folder, Closed& closed);

    /// A sub-folder of folder is queued, to be opened from folder's enumeration.
    void childQueued(ReadAheadFolder& folder);
    /// folder's open was tried: its parent has one sub-folder less to open, and folder
    /// no longer points to it.
    void childOpened(ReadAheadFolder& folder, Closed& closed);

    /// Whether folder, about to be opened, may be read in chunks (it then holds a slot
    /// until chunksRead); else it is to be read whole.
    bool mayReadInChunks(ReadAheadFolder& folder);
    /// folder's last chunk is read (or it could not be opened).
    void chunksRead(ReadAheadFolder& folder);

    /// Closes every parked folder: descriptors ran out.
    void evictAll(Closed& closed);
    /// Forgets every folder: the read-ahead is being dropped, no thread runs.
    void clear() { m_parked.clear(); }

private:
    /// Keeps folder open, parks it or closes it as its pins and sub-folders say.
    void settle(ReadAheadFolder& folder, Closed& closed);
    void evictShallowest(Closed& closed);

    std::mutex& m_mutex;
    std::size_t m_maxParked;
    std::size_t m_maxChunked;
    std::set<ReadAheadFolder*> m_parked; ///< open, unpinned, sub-folders to open from them
    std::size_t m_chunked = 0;           ///< folders holding a slot to be read in chunks
};

} // namespace zuzozav
