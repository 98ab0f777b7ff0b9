#include "catalogue/WalkReadAhead.h"

#include "catalogue/FolderWalk.h"
#include "platform/SignalsBlockedScope.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <sys/resource.h>
#include <system_error>

namespace zuzozav {
namespace {

// Names a unit reads and describes at most: small enough for the walk to start at once
// and for the threads to share a large folder, large enough that handing over costs little.
constexpr std::size_t kChunkEntries = 1024;
// Entries read ahead of the walk, beyond which no new chunk is read unless the walk waits:
// this bounds the memory of a read-ahead.
constexpr std::size_t kEntriesAhead = 32768;
// Entries a chunk has room for before it grows.
constexpr std::size_t kFirstReserve = 32;
// Threads at most when their number adapts to the device.
constexpr unsigned kMaxAdaptiveThreads = 16;
// How long a thread works before it tells whether it mostly waits.
constexpr auto kAdaptWindow = std::chrono::milliseconds(10);

rlim_t openFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1024;
    }
    return limit.rlim_cur;
}

std::chrono::nanoseconds threadCpuTime(const rusage& usage) {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    return seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace

/// One entry of a chunk, as read and described.
struct WalkReadAhead::Listed {
    EntryType type;
    int error = 0; ///< 0: described; ENOENT: vanished; else why it could not be
    std::uint32_t nameBegin = 0;
    std::uint32_t nameLength = 0;
    EntryDescription description;
    std::shared_ptr<Folder> child; ///< the folder entered, if this entry is one
};

/// Consecutive entries of a folder; the walk reads them once described is set.
struct WalkReadAhead::Chunk {
    std::vector<Listed> entries;
    std::string names;
    bool described = false;
};

/// A folder opened, with the folders it lies in: the current path of the walk, shared by
/// the folders below it.
struct WalkReadAhead::PathLink {
    FileIdentity identity;
    std::shared_ptr<const PathLink> outer; ///< the folder it lies in; null for the root

    /// Whether identity is this folder's or one of those it lies in.
    bool holds(const FileIdentity& other) const {
        for (const PathLink* link = this; link != nullptr; link = link->outer.get()) {
            if (link->identity == other) {
                return true;
            }
        }
        return false;
    }
};

/// A folder of the tree, from when the walk meets it to when the walk has passed it.
///
/// described and outer are set when the folder is queued, link when it is opened, before
/// its first unit publishes it under m_mutex; they are read only after that.
struct WalkReadAhead::Folder {
    std::string path;
    std::string name;                      ///< in its parent
    FileIdentity described;                ///< what its parent's read gave (not for the root)
    std::shared_ptr<const PathLink> outer; ///< the folders it lies in (null for the root)
    std::shared_ptr<const PathLink> link;  ///< once opened: itself, then outer
    std::vector<std::uint32_t> key;        ///< entry indices from the root down to this folder
    /// Until opened: the folder it lies in, opened from that one's enumeration. Not an
    /// owner (the parent owns its children through its chunks): the parent outlives the
    /// opening, as the walk cannot pass the parent's end before this folder is opened,
    /// and an abandoned walk frees both, with no cycle to keep them.
    Folder* parent = nullptr;
    std::unique_ptr<FolderEnumeration> enumeration; ///< while busy or sub-folders remain
    std::vector<std::unique_ptr<Chunk>> chunks;     ///< in order; the walk frees those passed
    unsigned busy = 0;             ///< units queued or running, and sub-folders being opened
    unsigned unopenedChildren = 0; ///< sub-folders to open from the enumeration
    int openError = 0;
    int readError = 0;
    bool opened = false;    ///< opening was tried (openError tells how it went)
    bool namesRead = false; ///< every chunk is in chunks
};

/// The measure of one thread's units since its last look.
struct WalkReadAhead::Window {
    std::chrono::steady_clock::time_point start;
    std::chrono::nanoseconds cpu{};
    long blocks = 0;

    void reset() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        start = std::chrono::steady_clock::now();
        cpu = threadCpuTime(usage);
        blocks = usage.ru_nvcsw;
    }
};

bool WalkReadAhead::UnitAfter::operator()(const Unit& a, const Unit& b) const {
    // Compares the positions key + [position] of a and b in the walk's order.
    const std::vector<std::uint32_t>& ka = a.folder->key;
    const std::vector<std::uint32_t>& kb = b.folder->key;
    const std::size_t common = std::min(ka.size(), kb.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (ka[i] != kb[i]) {
            return ka[i] > kb[i];
        }
    }
    if (ka.size() == kb.size()) {
        return a.position > b.position;
    }
    if (ka.size() < kb.size()) {
        // b lies inside a's folder: after a when at or beyond a's position.
        return a.position > kb[common];
    }
    return ka[common] >= b.position;
}

WalkReadAhead::WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules,
                             Options options)
    : m_fileSystem(fileSystem), m_rules(rules), m_startThread(std::move(options.startThread)),
      m_adaptive(options.threads == 0) {
    if (!m_startThread) {
        m_startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    }
    // Every thread may hold a few folders open: keep well within the descriptor limit.
    const rlim_t files = openFileLimit();
    const auto byFiles = static_cast<unsigned>(std::max<rlim_t>(1, files / 4));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    m_maxThreads = std::min(m_adaptive ? kMaxAdaptiveThreads : options.threads, byFiles);
    m_warmThreads = m_adaptive ? std::min(cores, m_maxThreads) : m_maxThreads;
    m_maxParked = std::clamp<std::size_t>(files / 4, 4, 256);
    m_maxChunkedFolders = std::clamp<std::size_t>(files / 16, 2, 64);
    // Room for every thread first: a thread started and not stored would end the program.
    m_threads.reserve(m_maxThreads);

    auto root = std::make_shared<Folder>();
    root->path = std::move(path);
    m_enter = root;
    {
        const std::lock_guard lock(m_mutex);
        push({root, 0});
        ++root->busy;
        m_activeThreads = m_warmThreads;
        startThreads(m_warmThreads);
    }
}

WalkReadAhead::WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules)
    : WalkReadAhead(fileSystem, std::move(path), rules, Options{}) {}

WalkReadAhead::~WalkReadAhead() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_workReady.notify_all();
    m_spareReady.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    freeFolders();
}

// No thread runs. Frees every folder still held, by a walk ended early too, one by one:
// freed through each other (a folder owns its sub-folders through its chunks), a deep
// tree read ahead would take one level of the stack per level of the tree.
void WalkReadAhead::freeFolders() {
    std::vector<std::shared_ptr<Folder>> held;
    held.push_back(std::move(m_enter));
    for (Frame& frame : m_frames) {
        held.push_back(std::move(frame.folder));
    }
    m_frames.clear();
    for (Unit& unit : m_queue) {
        held.push_back(std::move(unit.folder));
    }
    m_queue.clear();
    m_parked.clear();
    while (!held.empty()) {
        std::shared_ptr<Folder> folder = std::move(held.back());
        held.pop_back();
        if (folder) {
            for (const std::unique_ptr<Chunk>& chunk : folder->chunks) {
                if (!chunk) {
                    continue; // passed by the walk, and freed
                }
                for (Listed& listed : chunk->entries) {
                    if (listed.child) {
                        held.push_back(std::move(listed.child));
                    }
                }
            }
        }
    }
}

bool WalkReadAhead::Enters(const DirectoryEntry& entry, const Rules& rules) {
    return Enters(entry.attributes, rules) && !IsDotOrDotDot(entry.longName);
}

// The same for an entry of a chunk ("." and ".." are not kept in chunks).
bool WalkReadAhead::Enters(std::uint32_t attributes, const Rules& rules) {
    return (attributes & kAttributeFolder) != 0 && !rules.excludeSubFolders &&
           !(rules.excludeHiddenSystem &&
             (attributes & (kAttributeHidden | kAttributeSystem)) != 0);
}

std::size_t WalkReadAhead::threadsStarted() {
    const std::lock_guard lock(m_mutex);
    return m_threads.size();
}

std::size_t WalkReadAhead::threadsWaiting() {
    const std::lock_guard lock(m_mutex);
    return m_waitingThreads;
}

std::size_t WalkReadAhead::peakEntriesAhead() {
    const std::lock_guard lock(m_mutex);
    return m_peakEntriesAhead;
}

std::size_t WalkReadAhead::EntriesAheadBound() {
    return kEntriesAhead;
}

std::size_t WalkReadAhead::ChunkEntries() {
    return kChunkEntries;
}

// m_mutex held. A thread that cannot be started is done without, and no more are tried.
void WalkReadAhead::startThreads(unsigned count) {
    const SignalsBlockedScope signalsBlocked; // the exit signals go to the main thread
    while (m_threads.size() < count && !m_stopping) {
        const auto index = static_cast<unsigned>(m_threads.size());
        try {
            m_threads.push_back(m_startThread([this, index] { work(index); }));
        } catch (const std::exception&) {
            // No thread to spare (EAGAIN, or no memory for its state): go on with those
            // there are.
            m_maxThreads = static_cast<unsigned>(m_threads.size());
            m_activeThreads = std::min(m_activeThreads, m_maxThreads);
            return;
        }
    }
}

// m_mutex held. Within the bound any queued unit may run. Past it only the unit the walk
// waits for may, and that is the earliest queued (every unit queued lies at or after the
// walk in its order) once none runs: otherwise, behind one slow folder the walk waits
// for, the other threads would read the rest of the tree into memory.
bool WalkReadAhead::mayTakeUnit() const {
    return !m_queue.empty() &&
           (m_entriesAhead < kEntriesAhead || (m_walkWaiting && m_runningUnits == 0));
}

bool WalkReadAhead::canRun(unsigned index) const {
    return index < m_activeThreads && mayTakeUnit();
}

// m_mutex held. Wakes one more thread when there is work for it: each thread that takes
// a unit passes the wake on, so one notification reaches as many threads as there are
// units, without waking every thread to contend for the mutex.
void WalkReadAhead::wakeOne() {
    if (m_waitingThreads > 0 && mayTakeUnit()) {
        m_workReady.notify_one();
    }
}

void WalkReadAhead::work(unsigned index) {
    Window window;
    if (m_adaptive) {
        window.reset();
    }
    Unit unit;
    Leftovers leftovers;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!canRun(index)) {
            if (leftovers.pending()) {
                // Close and free what the last unit left before waiting.
                lock.unlock();
                leftovers.clear();
                lock.lock();
                continue;
            }
            if (index >= m_activeThreads) {
                // Not needed for now; the wake this thread may have taken goes on.
                wakeOne();
                m_spareReady.wait(lock, [&] { return m_stopping || index < m_activeThreads; });
            } else {
                ++m_waitingThreads;
                m_workReady.wait(
                    lock, [&] { return m_stopping || index >= m_activeThreads || canRun(index); });
                --m_waitingThreads;
            }
            if (m_adaptive) {
                window.reset();
            }
            continue;
        }
        try {
            unit = take(leftovers);
            wakeOne();
            lock.unlock();
            // What the last unit left to close or free, outside the mutex.
            leftovers.clear();
            run(unit, leftovers, lock);
        } catch (...) {
            // The walk meets this when it next waits.
            if (!lock.owns_lock()) {
                lock.lock();
            }
            m_failure = std::current_exception();
            m_stopping = true;
            m_walkReady.notify_all();
            m_workReady.notify_all();
            m_spareReady.notify_all();
            return;
        }
        // run() returns with m_mutex held.
        if (m_adaptive) {
            adapt(window);
        }
        leftovers.unit = std::move(unit);
    }
    lock.unlock();
}

// m_mutex held. More threads while the units mostly wait (for a disk, a network), back
// to the warm number when they keep the threads busy.
void WalkReadAhead::adapt(Window& window) {
    const auto now = std::chrono::steady_clock::now();
    const auto wall = now - window.start;
    if (wall < kAdaptWindow) {
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto cpu = threadCpuTime(usage) - window.cpu;
    const long blocks = usage.ru_nvcsw - window.blocks;
    const bool waits = cpu * 2 < wall && blocks >= 4;
    if (waits && m_activeThreads < m_maxThreads && !m_queue.empty()) {
        ++m_activeThreads;
        startThreads(m_activeThreads);
        m_spareReady.notify_all();
    } else if (!waits && m_activeThreads > m_warmThreads) {
        --m_activeThreads;
    }
    window.start = now;
    window.cpu = threadCpuTime(usage);
    window.blocks = usage.ru_nvcsw;
}

void WalkReadAhead::push(Unit unit) {
    m_queue.push_back(std::move(unit));
    std::push_heap(m_queue.begin(), m_queue.end(), UnitAfter());
}

WalkReadAhead::Unit WalkReadAhead::take(Leftovers& leftovers) {
    std::pop_heap(m_queue.begin(), m_queue.end(), UnitAfter());
    Unit unit = std::move(m_queue.back());
    m_queue.pop_back();
    ++m_runningUnits;
    if (unit.position == 0) {
        prepareOpen(*unit.folder, unit, leftovers);
        // A folder read in chunks stays open until its last: only so many may, so that a
        // chain of large folders costs no descriptor per level; the others are read whole.
        unit.chunked = m_chunkedFolders < m_maxChunkedFolders;
        if (unit.chunked) {
            ++m_chunkedFolders;
        }
    }
    return unit;
}

std::unique_ptr<FolderEnumeration> WalkReadAhead::release(Folder& folder) {
    if (folder.busy > 0 || !folder.enumeration) {
        return nullptr;
    }
    if (folder.unopenedChildren > 0) {
        m_parked.insert(&folder);
        return nullptr;
    }
    m_parked.erase(&folder);
    return std::move(folder.enumeration);
}

std::unique_ptr<FolderEnumeration> WalkReadAhead::evictOne() {
    // The walk goes depth first: the shallowest folder's sub-folders are opened last.
    Folder* shallowest = nullptr;
    for (Folder* folder : m_parked) {
        if (shallowest == nullptr || folder->key.size() < shallowest->key.size()) {
            shallowest = folder;
        }
    }
    if (shallowest == nullptr) {
        return nullptr;
    }
    m_parked.erase(shallowest);
    return std::move(shallowest->enumeration);
}

// m_mutex held. Keeps the folders held open within bounds, and pins the parent's
// enumeration, where it is still open, to open the folder from: that saves the look-up
// of the whole path.
void WalkReadAhead::prepareOpen(Folder& folder, Unit& unit, Leftovers& leftovers) {
    if (m_parked.size() >= m_maxParked) {
        leftovers.close(evictOne());
    }
    Folder* parent = folder.parent;
    if (parent != nullptr && parent->enumeration) {
        unit.from = parent->enumeration.get();
        ++parent->busy;
        m_parked.erase(parent);
    }
}

// Without m_mutex. Opens the unit's folder, from the pinned parent where there is one,
// unless it is one of the folders it lies in.
std::unique_ptr<FolderEnumeration> WalkReadAhead::open(Unit& unit, Leftovers& leftovers,
                                                       int& error) {
    Folder& folder = *unit.folder;
    const bool root = folder.key.empty();
    if (!root && folder.outer->holds(folder.described)) {
        error = kErrorFileSystemLoop;
        return nullptr;
    }
    const auto openByPath = [&] {
        return root ? m_fileSystem.openFolder(folder.path, error)
                    : m_fileSystem.openSubFolder(folder.path, folder.described,
                                                 folder.outer->identity, error);
    };
    error = 0;
    std::unique_ptr<FolderEnumeration> enumeration;
    if (unit.from != nullptr) {
        enumeration = unit.from->openChild(folder.name, folder.path, folder.described, error);
    }
    if (!enumeration && error == 0) {
        enumeration = openByPath();
    }
    if (!enumeration && (error == EMFILE || error == ENFILE)) {
        // Out of descriptors: close every folder kept for its sub-folders and try again
        // by path.
        std::vector<std::unique_ptr<FolderEnumeration>> evicted;
        {
            const std::lock_guard lock(m_mutex);
            unpinParent(unit, leftovers);
            while (auto one = evictOne()) {
                evicted.push_back(std::move(one));
            }
        }
        evicted.clear();
        enumeration = openByPath();
    }
    if (enumeration) {
        folder.link = std::make_shared<const PathLink>(enumeration->identity(), folder.outer);
    }
    return enumeration;
}

// m_mutex held.
void WalkReadAhead::unpinParent(Unit& unit, Leftovers& leftovers) {
    if (unit.from != nullptr) {
        unit.from = nullptr;
        --unit.folder->parent->busy;
        leftovers.close(release(*unit.folder->parent));
    }
}

// Reads the unit's names, describes them and queues what follows. Called without
// m_mutex; returns with it held. What is to be closed goes to leftovers.
void WalkReadAhead::run(Unit& unit, Leftovers& leftovers, std::unique_lock<std::mutex>& lock) {
    Folder& folder = *unit.folder;
    const bool first = unit.position == 0;
    std::unique_ptr<FolderEnumeration> opened;
    int openError = 0;
    FolderEnumeration* enumeration = nullptr;
    if (first) {
        opened = open(unit, leftovers, openError);
        enumeration = opened.get();
    } else {
        enumeration = folder.enumeration.get();
    }
    // The names of this chunk; the next chunk is another unit, for another thread.
    auto chunk = std::make_unique<Chunk>();
    // Most folders are small: room for a small one at once, not grown entry by entry.
    chunk->entries.reserve(kFirstReserve);
    chunk->names.reserve(kFirstReserve * 16);
    bool more = false;
    int readError = 0;
    if (enumeration != nullptr) {
        std::string name;
        EntryType type;
        const std::size_t limit = unit.chunked ? kChunkEntries : SIZE_MAX;
        while (chunk->entries.size() < limit && enumeration->nextName(name, type)) {
            if (IsDotOrDotDot(name)) {
                continue;
            }
            Listed& listed = chunk->entries.emplace_back();
            listed.type = type;
            listed.nameBegin = static_cast<std::uint32_t>(chunk->names.size());
            listed.nameLength = static_cast<std::uint32_t>(name.size());
            chunk->names += name;
            chunk->names += '\0'; // each name is passed on as a C string
        }
        more = unit.chunked && chunk->entries.size() == kChunkEntries;
        readError = more ? 0 : enumeration->readError();
    }
    Chunk& described = *chunk;
    lock.lock();
    if (first) {
        unpinParent(unit, leftovers);
        if (folder.parent != nullptr) {
            --folder.parent->unopenedChildren;
            leftovers.close(release(*folder.parent));
            folder.parent = nullptr;
        }
        folder.opened = true;
        folder.openError = opened ? 0 : openError;
        if (unit.chunked && !more) {
            --m_chunkedFolders; // the folder had one chunk at most: no later one keeps it
        }
        folder.enumeration = std::move(opened);
        if (!folder.enumeration) {
            folder.namesRead = true;
            --folder.busy;
            --m_runningUnits;
            wakeOne();
            m_walkReady.notify_one();
            return;
        }
    }
    if (more) {
        ++folder.busy;
        push({unit.folder, unit.position + static_cast<std::uint32_t>(kChunkEntries), nullptr,
              true});
        wakeOne();
    } else {
        folder.namesRead = true;
        folder.readError = readError;
        if (!first) {
            --m_chunkedFolders; // its last chunk
        }
    }
    const bool empty = described.entries.empty();
    if (!empty) {
        m_entriesAhead += described.entries.size();
        m_peakEntriesAhead = std::max(m_peakEntriesAhead, m_entriesAhead);
        folder.chunks.push_back(std::move(chunk));
    } else {
        described.described = true;
    }
    if (first && m_walkWaiting) {
        m_walkReady.notify_one(); // it may wait for this folder to be opened
    }
    lock.unlock();
    std::vector<std::shared_ptr<Folder>> children;
    if (!empty) {
        describe(unit, described, children);
    }
    lock.lock();
    described.described = true;
    for (std::shared_ptr<Folder>& child : children) {
        ++folder.unopenedChildren;
        ++child->busy;
        push({std::move(child), 0});
    }
    --folder.busy;
    --m_runningUnits;
    leftovers.close(release(folder));
    wakeOne();
    if (m_walkWaiting) {
        m_walkReady.notify_one();
    }
}

void WalkReadAhead::describe(const Unit& unit, Chunk& chunk,
                             std::vector<std::shared_ptr<Folder>>& children) {
    Folder& folder = *unit.folder;
    // Kept by each thread from chunk to chunk.
    thread_local std::vector<std::uint32_t> order;
    thread_local std::vector<const char*> names;
    thread_local std::vector<EntryType> types;
    thread_local std::vector<EntryDescription> descriptions;
    thread_local std::vector<int> errors;
    const std::size_t count = chunk.entries.size();
    // In inode order: on a disk, inodes near each other are read together.
    order.resize(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return chunk.entries[a].type.inode < chunk.entries[b].type.inode;
    });
    names.resize(count);
    types.resize(count);
    descriptions.resize(count);
    errors.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Listed& listed = chunk.entries[order[k]];
        names[k] = chunk.names.c_str() + listed.nameBegin;
        types[k] = listed.type;
    }
    folder.enumeration->describeAll(count, names.data(), types.data(), descriptions.data(),
                                    errors.data());
    std::vector<std::uint32_t> entered;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t index = order[k];
        Listed& listed = chunk.entries[index];
        listed.error = errors[k];
        if (listed.error != 0) {
            continue;
        }
        listed.description = descriptions[k];
        if (Enters(listed.description.attributes, m_rules)) {
            entered.push_back(index);
        }
    }
    std::sort(entered.begin(), entered.end());
    for (const std::uint32_t index : entered) {
        Listed& listed = chunk.entries[index];
        auto child = std::make_shared<Folder>();
        child->name.assign(chunk.names, listed.nameBegin, listed.nameLength);
        child->path = FolderWalk::SubFolderPath(folder.path, child->name);
        child->described = listed.description.identity;
        child->outer = folder.link;
        child->key.reserve(folder.key.size() + 1);
        child->key = folder.key;
        child->key.push_back(unit.position + index);
        child->parent = &folder;
        listed.child = child;
        children.push_back(std::move(child));
    }
}

template <typename Ready>
void WalkReadAhead::waitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        if (m_threads.empty() && !m_queue.empty()) {
            // No thread could be started: the walk reads for itself.
            Leftovers leftovers;
            Unit unit = take(leftovers);
            lock.unlock();
            leftovers.clear();
            run(unit, leftovers, lock);
            lock.unlock();
            leftovers.clear();
            unit = Unit{};
            lock.lock();
            continue;
        }
        m_walkWaiting = true;
        wakeOne();
        m_walkReady.wait(lock);
        m_walkWaiting = false;
    }
}

void WalkReadAhead::flushConsumed() {
    const bool wasFull = m_entriesAhead >= kEntriesAhead;
    m_entriesAhead -= m_consumed;
    m_consumed = 0;
    if (wasFull && m_entriesAhead < kEntriesAhead) {
        wakeOne();
    }
}

// Moves frame to its folder's next chunk, waiting for it; false at the folder's end.
bool WalkReadAhead::advanceChunk(Frame& frame) {
    std::unique_ptr<Chunk> passed;
    std::unique_lock lock(m_mutex);
    Folder& folder = *frame.folder;
    if (frame.chunk != nullptr) {
        passed = std::move(folder.chunks[frame.nextChunk - 1]);
        frame.chunk = nullptr;
    }
    flushConsumed();
    waitFor(lock, [&] {
        return (folder.chunks.size() > frame.nextChunk &&
                folder.chunks[frame.nextChunk]->described) ||
               (folder.namesRead && folder.chunks.size() == frame.nextChunk);
    });
    if (folder.chunks.size() == frame.nextChunk) {
        return false;
    }
    frame.chunk = folder.chunks[frame.nextChunk++].get();
    frame.pos = 0;
    return true;
}

WalkReadAhead::Kind WalkReadAhead::next(DirectoryEntry& entry, bool& entered) {
    entered = false;
    if (m_enter) {
        std::shared_ptr<Folder> folder = std::move(m_enter);
        {
            std::unique_lock lock(m_mutex);
            flushConsumed();
            waitFor(lock, [&] { return folder->opened; });
        }
        if (folder->openError != 0) {
            m_error = folder->openError;
            return Kind::OpenFailed;
        }
        m_identity = folder->link->identity;
        m_frames.push_back({std::move(folder)});
        return Kind::Opened;
    }
    for (;;) {
        if (m_frames.empty()) {
            throw std::logic_error("folder walk read past the end of its read-ahead");
        }
        Frame& frame = m_frames.back();
        if (frame.chunk == nullptr || frame.pos == frame.chunk->entries.size()) {
            if (advanceChunk(frame)) {
                continue;
            }
            const Folder& folder = *frame.folder;
            if (folder.readError != 0 && !frame.readErrorGiven) {
                frame.readErrorGiven = true;
                m_error = folder.readError;
                entry.longName.clear();
                entry.shortName.clear();
                entry.attributes = 0;
                return Kind::Unreadable;
            }
            m_frames.pop_back();
            return Kind::End;
        }
        Listed& listed = frame.chunk->entries[frame.pos++];
        ++m_consumed;
        if (listed.error == ENOENT) {
            continue; // vanished since its folder was read: not met
        }
        const std::string_view names = frame.chunk->names;
        entry.longName.assign(names.substr(listed.nameBegin, listed.nameLength));
        entry.shortName.clear();
        if (listed.error != 0) {
            m_error = listed.error;
            entry.attributes = UndescribedAttributes(entry.longName, listed.type);
            entry.fileType = listed.type.fileType;
            return Kind::Unreadable;
        }
        ApplyDescription(listed.description, entry);
        if (listed.child) {
            entered = true;
            m_enter = std::move(listed.child);
        }
        return Kind::Entry;
    }
}

void WalkReadAhead::skipFolder() {
    DirectoryEntry entry;
    bool entered = false;
    int depth = 0;
    do {
        switch (next(entry, entered)) {
        case Kind::Opened:
            ++depth;
            break;
        case Kind::End:
            --depth;
            break;
        case Kind::OpenFailed:
        case Kind::Entry:
        case Kind::Unreadable:
            break;
        }
    } while (depth > 0);
}

} // namespace zuzozav
