#include "library/JsonLinesReadAhead.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>

namespace zuzozav {
namespace {

std::string mediaField(std::string_view what) {
    return "\"media\" " + std::string(what);
}

} // namespace

JsonLinesReadAhead::JsonLinesReadAhead(const std::string& path, bool report)
    : m_blocks(path), m_report(report) {
    for (Batch& batch : m_batches) {
        m_free.push_back(&batch);
    }
    try {
        m_thread = std::thread(&JsonLinesReadAhead::readAll, this);
    } catch (const std::system_error&) {
        // No thread: next() reads each block itself.
    }
}

JsonLinesReadAhead::~JsonLinesReadAhead() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::span<const DataRecord> JsonLinesReadAhead::next() {
    if (!m_thread.joinable()) {
        return readHere();
    }
    std::unique_lock lock(m_mutex);
    if (m_given != nullptr) {
        m_free.push_back(m_given);
        m_given = nullptr;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_filled.empty() || m_done; });
    if (m_filled.empty()) {
        m_failure = m_readFailure;
        return {};
    }
    m_given = m_filled.front();
    m_filled.pop_front();
    return m_given->records;
}

// next() without a reading thread: the blocks are read into the first batch in turn.
std::span<const DataRecord> JsonLinesReadAhead::readHere() {
    Batch& batch = m_batches.front();
    batch.records.clear();
    while (batch.records.empty() && !m_done) {
        m_done = !readBlock(batch, m_readFailure);
    }
    if (batch.records.empty()) {
        m_failure = m_readFailure;
    }
    return batch.records;
}

// The reading thread: fills the free batches block by block until the end of the file,
// the first bad line or the consumer's stop.
void JsonLinesReadAhead::readAll() {
    std::optional<Failure> failure;
    try {
        for (bool more = true; more;) {
            Batch* const batch = takeFree();
            if (batch == nullptr) {
                break;
            }
            more = readBlock(*batch, failure);
            handOver(batch);
        }
    } catch (const std::bad_alloc&) {
        failure = Failure{0, std::strerror(ENOMEM)};
    }
    {
        const std::lock_guard lock(m_mutex);
        m_readFailure = std::move(failure);
        m_done = true;
    }
    m_changed.notify_all();
}

// Reads the next block into batch (emptied first) and parses it; false once there is
// nothing more to read, with failure set when that is before the end of the file.
bool JsonLinesReadAhead::readBlock(Batch& batch, std::optional<Failure>& failure) {
    batch.records.clear();
    batch.decoded.clear();
    if (!m_blocks.next(batch.block)) {
        if (m_blocks.error() != 0) {
            failure = Failure{0, std::strerror(m_blocks.error())};
        }
        return false;
    }
    failure = parse(batch);
    return !failure;
}

// Parses the lines of batch's block into its records, counting the lines on; returns the
// first line that is not a record this file can hold, if there is one.
std::optional<JsonLinesReadAhead::Failure> JsonLinesReadAhead::parse(Batch& batch) {
    const char* const blockStart = batch.block.bytes.get();
    const char* const blockEnd = blockStart + batch.block.size;
    // A text the parser decoded is in its own storage, which the next line reuses.
    auto keep = [&batch, blockStart, blockEnd](std::string_view& text) {
        const std::less<const char*> before;
        if (!text.empty() && (before(text.data(), blockStart) || !before(text.data(), blockEnd))) {
            text = batch.decoded.emplace_back(text);
        }
    };
    for (const char* at = blockStart; at < blockEnd;) {
        const auto* feed = static_cast<const char*>(
            std::memchr(at, '\n', static_cast<std::size_t>(blockEnd - at)));
        const char* const lineEnd = feed != nullptr ? feed : blockEnd;
        ++m_lineNumber;
        DataRecord& record = batch.records.emplace_back();
        bool hasMedia = false;
        if (auto bad = m_parser.parse(std::string_view(at, static_cast<std::size_t>(lineEnd - at)),
                                      record, hasMedia)) {
            batch.records.pop_back();
            return Failure{m_lineNumber, std::move(*bad)};
        }
        if (hasMedia != m_report) {
            batch.records.pop_back();
            return Failure{m_lineNumber,
                           mediaField(m_report ? "is missing" : "is in a listing's record")};
        }
        keep(record.path);
        keep(record.name);
        keep(record.media);
        at = lineEnd + (feed != nullptr ? 1 : 0);
    }
    return std::nullopt;
}

JsonLinesReadAhead::Batch* JsonLinesReadAhead::takeFree() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
    if (m_stop) {
        return nullptr;
    }
    Batch* const batch = m_free.back();
    m_free.pop_back();
    return batch;
}

// Gives batch to the consumer, or back to the free ones when it holds no records.
void JsonLinesReadAhead::handOver(Batch* batch) {
    {
        const std::lock_guard lock(m_mutex);
        if (batch->records.empty()) {
            m_free.push_back(batch);
        } else {
            m_filled.push_back(batch);
        }
    }
    m_changed.notify_all();
}

} // namespace zuzozav
