#include "catalogue/WalkReadAhead.h"

#include "catalogue/FolderWalk.h"
#include "platform/FileSystemPort.h"

#include <stdexcept>

namespace zuzozav {
namespace {

// Items per batch: small enough for the walk to start at once, large enough that handing
// batches over costs little.
constexpr std::size_t kBatchItems = 512;
// Batches the worker may be ahead by, which bounds the memory of a read-ahead.
constexpr std::size_t kBatchesAhead = 64;

bool isDotOrDotDot(const std::string& name) {
    return name == "." || name == "..";
}

} // namespace

WalkReadAhead::WalkReadAhead(FileSystemPort& fileSystem, std::string path, Rules rules)
    : m_fileSystem(fileSystem), m_rules(rules),
      m_worker(&WalkReadAhead::run, this, std::move(path)) {}

WalkReadAhead::~WalkReadAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_roomFree.notify_all();
    m_worker.join();
}

bool WalkReadAhead::Enters(const DirectoryEntry& entry, const Rules& rules) {
    return entry.isFolder() && !rules.excludeSubFolders &&
           !(rules.excludeHiddenSystem && entry.isHiddenOrSystem()) &&
           !isDotOrDotDot(entry.longName);
}

void WalkReadAhead::run(std::string path) {
    try {
        walk(path);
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

void WalkReadAhead::walk(const std::string& path) {
    std::unique_ptr<FolderEnumeration> enumeration = m_fileSystem.openFolder(path);
    if (!enumeration) {
        add(Kind::OpenFailed);
        return;
    }
    add(Kind::Opened);
    DirectoryEntry entry;
    while (!m_stopping && enumeration->next(entry)) {
        // The walk passes over "." and ".." whatever the settings say.
        if (entry.isFolder() && isDotOrDotDot(entry.longName)) {
            continue;
        }
        const bool enters = Enters(entry, m_rules);
        add(Kind::Entry, &entry, enters);
        if (enters) {
            walk(FolderWalk::SubFolderPath(path, entry.longName));
        }
    }
    enumeration.reset();
    add(Kind::End);
}

void WalkReadAhead::add(Kind kind, const DirectoryEntry* entry, bool entered) {
    if (!m_filling) {
        m_filling = takeFreeBatch();
    }
    Item item;
    item.kind = kind;
    item.entered = entered;
    if (entry != nullptr) {
        item.attributes = entry->attributes;
        item.size = entry->size;
        item.mtimeSeconds = entry->mtimeSeconds;
        item.mtimeNanoseconds = entry->mtimeNanoseconds;
        item.nameBegin = m_filling->names.size();
        item.longLength = static_cast<std::uint32_t>(entry->longName.size());
        item.shortLength = static_cast<std::uint32_t>(entry->shortName.size());
        m_filling->names += entry->longName;
        m_filling->names += entry->shortName;
    }
    m_filling->items.push_back(item);
    if (m_filling->items.size() >= kBatchItems) {
        handOver();
    }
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

bool WalkReadAhead::nextItem() {
    if (m_reading && m_readPos < m_reading->items.size()) {
        return true;
    }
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
    m_readPos = 0;
    lock.unlock();
    m_roomFree.notify_one();
    return true;
}

WalkReadAhead::Kind WalkReadAhead::next(DirectoryEntry& entry, bool& entered) {
    if (!nextItem()) {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        throw std::logic_error("folder walk read past the end of its read-ahead");
    }
    const Item& item = m_reading->items[m_readPos++];
    entered = item.entered;
    if (item.kind == Kind::Entry) {
        entry.attributes = item.attributes;
        entry.size = item.size;
        entry.mtimeSeconds = item.mtimeSeconds;
        entry.mtimeNanoseconds = item.mtimeNanoseconds;
        entry.longName.assign(m_reading->names, item.nameBegin, item.longLength);
        entry.shortName.assign(m_reading->names, item.nameBegin + item.longLength,
                               item.shortLength);
    }
    return item.kind;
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
