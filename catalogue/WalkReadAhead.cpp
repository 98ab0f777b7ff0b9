#include "catalogue/WalkReadAhead.h"

#include "catalogue/FolderWalk.h"

#include <stdexcept>

namespace zuzozav {
namespace {

// Items per batch: small enough for the walk to start at once, large enough that handing
// batches over costs little.
constexpr std::size_t kBatchItems = 512;
// Batches the worker may be ahead by, which bounds the memory of a read-ahead.
constexpr std::size_t kBatchesAhead = 16;
// While fewer batches than this wait for the reader, the reader is keeping up, and the
// worker leaves entries to it to describe; beyond, the worker describes them itself.
constexpr std::size_t kShareBelowBatches = 4;
// Read folders kept open for the reader at most (each holds a descriptor).
constexpr std::size_t kMaxLeftOpen = 64;

bool isDotOrDotDot(const std::string& name) {
    return name == "." || name == "..";
}

} // namespace

WalkReadAhead::WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules,
                             Sharing sharing)
    : m_fileSystem(fileSystem), m_rules(rules), m_sharing(sharing),
      m_worker(&WalkReadAhead::run, this, std::move(path)) {}

WalkReadAhead::~WalkReadAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_roomFree.notify_all();
    m_foldersClosed.notify_all();
    m_worker.join();
}

bool WalkReadAhead::Enters(const DirectoryEntry& entry, const Rules& rules) {
    return entry.isFolder() && !rules.excludeSubFolders &&
           !(rules.excludeHiddenSystem && entry.isHiddenOrSystem()) &&
           !isDotOrDotDot(entry.longName);
}

void WalkReadAhead::run(std::string path) {
    try {
        walk(path, nullptr, {});
        if (m_filling && !m_filling->items.empty()) {
            handOver();
        }
    } catch (...) {
        // The reader meets this once it has read what was handed over before it.
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_batchReady.notify_all();
}

std::shared_ptr<FolderEnumeration>
WalkReadAhead::open(const std::string& path, FolderEnumeration* parent, const std::string& name) {
    // A sub-folder relative to its parent where that can be done, saving the look-up of
    // the whole path.
    const auto openFolder = [&]() -> std::shared_ptr<FolderEnumeration> {
        if (parent != nullptr && parent->opensChildren()) {
            return parent->openChild(name, path);
        }
        return m_fileSystem.openFolder(path);
    };
    std::shared_ptr<FolderEnumeration> enumeration = openFolder();
    if (enumeration || m_leftOpen == 0) {
        return enumeration;
    }
    // Perhaps only for want of the descriptors of folders kept open for the reader: let
    // the reader close them, then try once more, as a walk without read-ahead would open
    // this folder with those closed.
    if (m_filling && !m_filling->items.empty()) {
        handOver();
    }
    {
        std::unique_lock lock(m_mutex);
        m_foldersClosed.wait(lock, [this] { return m_stopping || m_leftOpen == 0; });
    }
    return m_stopping ? nullptr : openFolder();
}

void WalkReadAhead::walk(const std::string& path, FolderEnumeration* parent,
                         const std::string& name) {
    std::shared_ptr<FolderEnumeration> enumeration = open(path, parent, name);
    if (!enumeration) {
        add(Kind::OpenFailed);
        return;
    }
    bool leftToReader = false;
    if (enumeration->describesLater()) {
        add(Kind::Opened).folder = enumeration;
        leftToReader = readNames(path, *enumeration);
    } else {
        add(Kind::Opened);
        readEntries(path, *enumeration);
    }
    if (leftToReader) {
        ++m_leftOpen; // counted before the reader can meet the end below
    }
    enumeration.reset();
    add(Kind::End).leftToReader = leftToReader;
}

// Names first; each entry described here or left to the reader. Returns whether any was
// left to the reader.
bool WalkReadAhead::readNames(const std::string& path, FolderEnumeration& enumeration) {
    bool leftToReader = false;
    std::string name;
    EntryType type;
    DirectoryEntry entry;
    while (!m_stopping && enumeration.nextName(name, type)) {
        // The walk passes over "." and ".." whatever the settings say.
        if (isDotOrDotDot(name)) {
            continue;
        }
        if (leaveToReader(type)) {
            // Entered or not by the type the folder read gives; the reader may find
            // otherwise when it describes the entry, and then goes its own way.
            entry.longName = name;
            entry.shortName.clear();
            entry.attributes = type.attributes | (name[0] == '.' ? kAttributeHidden : 0u);
            entry.fileType = type.fileType;
            const bool enters = Enters(entry, m_rules);
            Item& item = addEntry(entry, enters);
            item.described = false;
            item.type = type;
            leftToReader = true;
            if (enters) {
                walk(FolderWalk::SubFolderPath(path, name), &enumeration, name);
            }
            continue;
        }
        if (!enumeration.describe(name, type, entry)) {
            continue; // vanished: not met
        }
        const bool enters = Enters(entry, m_rules);
        addEntry(entry, enters);
        if (enters) {
            walk(FolderWalk::SubFolderPath(path, entry.longName), &enumeration, entry.longName);
        }
    }
    return leftToReader;
}

void WalkReadAhead::readEntries(const std::string& path, FolderEnumeration& enumeration) {
    DirectoryEntry entry;
    while (!m_stopping && enumeration.next(entry)) {
        if (entry.isFolder() && isDotOrDotDot(entry.longName)) {
            continue;
        }
        const bool enters = Enters(entry, m_rules);
        addEntry(entry, enters);
        if (enters) {
            walk(FolderWalk::SubFolderPath(path, entry.longName), &enumeration, entry.longName);
        }
    }
}

bool WalkReadAhead::leaveToReader(const EntryType& type) const {
    if (!type.known || m_sharing == Sharing::WorkerOnly ||
        m_leftOpen.load(std::memory_order_relaxed) >= kMaxLeftOpen) {
        return false;
    }
    return m_sharing == Sharing::ReaderOnly ||
           m_ahead.load(std::memory_order_relaxed) < kShareBelowBatches;
}

WalkReadAhead::Item& WalkReadAhead::add(Kind kind) {
    if (!m_filling) {
        m_filling = takeFreeBatch();
    } else if (m_filling->items.size() >= kBatchItems) {
        handOver();
        m_filling = takeFreeBatch();
    }
    Item& item = m_filling->items.emplace_back();
    item.kind = kind;
    return item;
}

WalkReadAhead::Item& WalkReadAhead::addEntry(const DirectoryEntry& entry, bool entered) {
    Item& item = add(Kind::Entry);
    item.entered = entered;
    item.attributes = entry.attributes;
    item.fileType = entry.fileType;
    item.size = entry.size;
    item.mtimeSeconds = entry.mtimeSeconds;
    item.mtimeNanoseconds = entry.mtimeNanoseconds;
    item.nameBegin = m_filling->names.size();
    item.longLength = static_cast<std::uint32_t>(entry.longName.size());
    item.shortLength = static_cast<std::uint32_t>(entry.shortName.size());
    m_filling->names += entry.longName;
    m_filling->names += entry.shortName;
    return item;
}

void WalkReadAhead::handOver() {
    std::unique_lock lock(m_mutex);
    m_roomFree.wait(lock, [this] { return m_stopping || m_full.size() < kBatchesAhead; });
    if (m_stopping) {
        m_filling->items.clear();
        m_filling->names.clear();
        return;
    }
    m_full.push_back(std::move(m_filling));
    ++m_ahead;
    lock.unlock();
    m_batchReady.notify_one();
}

std::unique_ptr<WalkReadAhead::Batch> WalkReadAhead::takeFreeBatch() {
    std::unique_ptr<Batch> batch;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            batch = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!batch) {
        batch = std::make_unique<Batch>();
        batch->items.reserve(kBatchItems);
    }
    batch->items.clear();
    batch->names.clear();
    return batch;
}

bool WalkReadAhead::nextBatch() {
    std::unique_lock lock(m_mutex);
    if (m_reading) {
        m_free.push_back(std::move(m_reading));
    }
    m_batchReady.wait(lock, [this] { return !m_full.empty() || m_finished; });
    if (m_full.empty()) {
        return false;
    }
    m_reading = std::move(m_full.front());
    m_full.pop_front();
    --m_ahead;
    m_readPos = 0;
    lock.unlock();
    m_roomFree.notify_one();
    return true;
}

void WalkReadAhead::readerLeaves(bool leftToReader) {
    if (!m_readerFolders.empty()) {
        m_readerFolders.pop_back(); // closes the folder when the worker is done with it
    }
    if (leftToReader) {
        {
            const std::lock_guard lock(m_mutex);
            --m_leftOpen;
        }
        m_foldersClosed.notify_one();
    }
}

WalkReadAhead::Kind WalkReadAhead::next(DirectoryEntry& entry, bool& entered) {
    for (;;) {
        if ((!m_reading || m_readPos == m_reading->items.size()) && !nextBatch()) {
            if (m_failure) {
                std::rethrow_exception(m_failure);
            }
            throw std::logic_error("folder walk read past the end of its read-ahead");
        }
        Item& item = m_reading->items[m_readPos++];
        entered = item.entered;
        switch (item.kind) {
        case Kind::Opened:
            m_readerFolders.push_back(std::move(item.folder));
            return item.kind;
        case Kind::End:
            readerLeaves(item.leftToReader);
            return item.kind;
        case Kind::OpenFailed:
            return item.kind;
        case Kind::Entry:
            break;
        }
        const std::string_view names = m_reading->names;
        if (item.described) {
            entry.attributes = item.attributes;
            entry.fileType = item.fileType;
            entry.size = item.size;
            entry.mtimeSeconds = item.mtimeSeconds;
            entry.mtimeNanoseconds = item.mtimeNanoseconds;
            entry.longName.assign(names.substr(item.nameBegin, item.longLength));
            entry.shortName.assign(
                names.substr(item.nameBegin + item.longLength, item.shortLength));
            return Kind::Entry;
        }
        m_readerName.assign(names.substr(item.nameBegin, item.longLength));
        if (m_readerFolders.back()->describe(m_readerName, item.type, entry)) {
            return Kind::Entry;
        }
        // Vanished before it was described: not met, nor anything the worker read in it.
        if (entered) {
            skipFolder();
        }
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
            break;
        }
    } while (depth > 0);
}

} // namespace zuzozav
