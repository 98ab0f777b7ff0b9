#include "catalogue/WalkReadAhead.h"

#include "catalogue/FolderWalk.h"
#include "platform/SignalsBlockedScope.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <numeric>
#include <stdexcept>
#include <sys/resource.h>
#include <system_error>

namespace zuzozav {
namespace {

// Names a unit reads and describes at most: small enough for the walk to start at once
// and for the threads to share a large folder, large enough that handing over costs little.
constexpr std::size_t kChunkEntries = 1024;
// Entries a chunk has room for before it grows.
constexpr std::size_t kFirstReserve = 32;

rlim_t openFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1024;
    }
    return limit.rlim_cur;
}

// Read-aheads abandoned whose threads have not all ended yet.
std::atomic<std::size_t> s_abandonedAlive{0};

// Every thread may hold two folders open (its own and the parent it opens it from): keep
// well within the descriptor limit.
unsigned threadsForFiles(rlim_t files) {
    return static_cast<unsigned>(std::max<rlim_t>(1, files / 4));
}

} // namespace

WalkReadAhead::WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules,
                             Options options)
    : m_fileSystem(fileSystem), m_rules(rules),
      m_threads([this](Unit& unit, Leftovers& leftovers,
                       std::unique_lock<std::mutex>& lock) { run(unit, leftovers, lock); },
                options.threads, std::move(options.startThread), threadsForFiles(openFileLimit())),
      m_cache(m_threads.mutex(), std::clamp<std::size_t>(openFileLimit() / 4, 4, 256),
              std::clamp<std::size_t>(openFileLimit() / 16, 2, 64)) {
    m_threads.setStop(options.stop);
    auto root = std::make_shared<Folder>();
    root->path = std::move(path);
    m_enter = root;
    {
        const std::lock_guard lock(m_threads.mutex());
        queueFolder(std::move(root));
    }
    m_threads.start();
}

WalkReadAhead::WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules)
    : WalkReadAhead(fileSystem, std::move(path), rules, Options{}) {}

WalkReadAhead::~WalkReadAhead() {
    m_threads.stop();
    freeFolders();
}

void WalkReadAhead::Abandon(std::unique_ptr<WalkReadAhead> readAhead) {
    readAhead->m_threads.askToStop();
    s_abandonedAlive.fetch_add(1);
    const auto release = [](std::unique_ptr<WalkReadAhead>& abandoned) {
        abandoned.reset();
        s_abandonedAlive.fetch_sub(1);
    };
    try {
        const SignalsBlockedScope signalsBlocked; // the exit signals go to the main thread
        std::thread([release, abandoned = std::move(readAhead)]() mutable {
            release(abandoned);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the read-ahead went with the lambda, once its threads ended.
        s_abandonedAlive.fetch_sub(1);
    }
}

std::size_t WalkReadAhead::AbandonedAlive() {
    return s_abandonedAlive.load();
}

// No thread runs. Frees every folder still held, by a walk ended early too, one by one:
// freed through each other (a folder owns its sub-folders through its chunks), a deep
// tree read ahead would take one level of the stack per level of the tree.
void WalkReadAhead::freeFolders() {
    std::vector<std::shared_ptr<Folder>> held;
    // With no room to hold a folder (this runs in a destructor, perhaps because memory
    // ran out), it is freed through its sub-folders instead, as deep as what was read
    // ahead of the walk beneath it.
    const auto hold = [&held](std::shared_ptr<Folder> folder) {
        try {
            held.push_back(std::move(folder));
        } catch (const std::bad_alloc&) {
            folder.reset();
        }
    };
    hold(std::move(m_enter));
    for (Frame& frame : m_frames) {
        hold(std::move(frame.folder));
    }
    m_frames.clear();
    for (Unit& unit : m_threads.takeQueue()) {
        // The unit, dropped after the loop, gives its pin back; its folder stays here.
        hold(unit.folder);
    }
    {
        const std::lock_guard lock(m_threads.mutex());
        m_cache.clear();
    }
    while (!held.empty()) {
        std::shared_ptr<Folder> folder = std::move(held.back());
        held.pop_back();
        if (!folder) {
            continue;
        }
        for (const std::unique_ptr<Folder::Chunk>& chunk : folder->chunks) {
            if (!chunk) {
                continue; // passed by the walk, and freed
            }
            for (Folder::Listed& listed : chunk->entries) {
                if (listed.child) {
                    hold(std::move(listed.child));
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

std::size_t WalkReadAhead::ChunkEntries() {
    return kChunkEntries;
}

// The lock held.
void WalkReadAhead::queueFolder(std::shared_ptr<Folder> folder) {
    m_threads.push(std::move(folder), 0, m_cache);
}

// Without the lock. Opens the unit's folder, from the pinned parent where there is one,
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
    if (unit.from) {
        enumeration = folder.parent->enumeration->openChild(folder.name, folder.path,
                                                            folder.described, error);
    }
    if (!enumeration && error == 0) {
        enumeration = openByPath();
    }
    if (!enumeration && (error == EMFILE || error == ENFILE)) {
        // Out of descriptors: close every folder kept for its sub-folders and try again
        // by path.
        {
            const std::lock_guard lock(m_threads.mutex());
            unit.from.release(leftovers.closed);
            m_cache.evictAll(leftovers.closed);
        }
        leftovers.clear();
        enumeration = openByPath();
    }
    if (enumeration) {
        folder.link =
            std::make_shared<const Folder::PathLink>(enumeration->identity(), folder.outer);
    }
    return enumeration;
}

// Reads the unit's names, describes them and queues what follows. Called with the lock
// held; returns with it held, having released the unit's pins.
void WalkReadAhead::run(Unit& unit, Leftovers& leftovers, std::unique_lock<std::mutex>& lock) {
    Folder& folder = *unit.folder;
    const bool first = unit.position == 0;
    bool chunked = true;
    if (first) {
        // The parent's enumeration, where it is still open, saves the look-up of the
        // whole path.
        unit.from = m_cache.pinParentToOpen(folder, leftovers.closed);
        chunked = m_cache.mayReadInChunks(folder);
    }
    lock.unlock();
    leftovers.clear(); // what earlier units left, outside the lock
    std::unique_ptr<FolderEnumeration> opened;
    int openError = 0;
    FolderEnumeration* enumeration = nullptr;
    if (first) {
        opened = open(unit, leftovers, openError);
        enumeration = opened.get();
    } else {
        enumeration = folder.enumeration.get(); // pinned by the unit: open
    }
    // The names of this chunk; the next chunk is another unit, for another thread.
    auto chunk = std::make_unique<Folder::Chunk>();
    // Most folders are small: room for a small one at once, not grown entry by entry.
    chunk->entries.reserve(kFirstReserve);
    chunk->names.reserve(kFirstReserve * 16);
    bool more = false;
    int readError = 0;
    if (enumeration != nullptr) {
        std::string name;
        EntryType type;
        const std::size_t limit = chunked ? kChunkEntries : SIZE_MAX;
        while (chunk->entries.size() < limit && enumeration->nextName(name, type)) {
            if (IsDotOrDotDot(name)) {
                continue;
            }
            Folder::Listed& listed = chunk->entries.emplace_back();
            listed.type = type;
            listed.nameBegin = static_cast<std::uint32_t>(chunk->names.size());
            listed.nameLength = static_cast<std::uint32_t>(name.size());
            chunk->names += name;
            chunk->names += '\0'; // each name is passed on as a C string
        }
        more = chunked && chunk->entries.size() == kChunkEntries;
        readError = more ? 0 : enumeration->readError();
    }
    Folder::Chunk& described = *chunk;
    lock.lock();
    if (!more) {
        m_cache.chunksRead(folder);
    }
    if (first) {
        unit.from.release(leftovers.closed);
        m_cache.childOpened(folder, leftovers.closed);
        folder.opened = true;
        folder.openError = opened ? 0 : openError;
        folder.enumeration = std::move(opened);
        if (!folder.enumeration) {
            folder.namesRead = true;
            unit.pin.release(leftovers.closed);
            return;
        }
    }
    if (more) {
        m_threads.push(unit.folder, unit.position + static_cast<std::uint32_t>(kChunkEntries),
                       m_cache);
        m_threads.wakeOne();
    } else {
        folder.namesRead = true;
        folder.readError = readError;
    }
    const bool empty = described.entries.empty();
    if (!empty) {
        m_threads.read(described.entries.size());
        folder.chunks.push_back(std::move(chunk));
    } else {
        described.described = true;
    }
    if (first) {
        m_threads.walkMayGoOn(); // it may wait for this folder to be opened
    }
    lock.unlock();
    std::vector<std::shared_ptr<Folder>> children;
    if (!empty) {
        describe(unit, described, children);
    }
    lock.lock();
    described.described = true;
    for (std::shared_ptr<Folder>& child : children) {
        queueFolder(std::move(child));
        m_cache.childQueued(folder);
    }
    unit.pin.release(leftovers.closed);
}

void WalkReadAhead::describe(const Unit& unit, Folder::Chunk& chunk,
                             std::vector<std::shared_ptr<Folder>>& children) {
    Folder& folder = *unit.folder;
    // Made for each chunk: kept by each thread from chunk to chunk, they would be
    // thread-local objects whose destructors are registered when the thread first
    // describes, which ends the program where memory has run out.
    std::vector<std::uint32_t> order;
    std::vector<const char*> names;
    std::vector<EntryType> types;
    std::vector<EntryDescription> descriptions;
    std::vector<int> errors;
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
        const Folder::Listed& listed = chunk.entries[order[k]];
        names[k] = chunk.names.c_str() + listed.nameBegin;
        types[k] = listed.type;
    }
    // Pinned by the unit: open.
    folder.enumeration->describeAll(count, names.data(), types.data(), descriptions.data(),
                                    errors.data());
    std::vector<std::uint32_t> entered;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t index = order[k];
        Folder::Listed& listed = chunk.entries[index];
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
        Folder::Listed& listed = chunk.entries[index];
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

void WalkReadAhead::flushConsumed() {
    m_threads.passed(m_consumed);
    m_consumed = 0;
}

// Moves frame to its folder's next chunk, waiting for it; false at the folder's end.
bool WalkReadAhead::advanceChunk(Frame& frame) {
    std::unique_ptr<Folder::Chunk> passed; // freed after the lock is released
    std::unique_lock lock(m_threads.mutex());
    Folder& folder = *frame.folder;
    if (frame.chunk != nullptr) {
        passed = std::move(folder.chunks[frame.nextChunk - 1]);
        frame.chunk = nullptr;
    }
    flushConsumed();
    m_threads.waitFor(lock, [&] {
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
            std::unique_lock lock(m_threads.mutex());
            flushConsumed();
            m_threads.waitFor(lock, [&] { return folder->opened; });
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
        Folder::Listed& listed = frame.chunk->entries[frame.pos++];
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
