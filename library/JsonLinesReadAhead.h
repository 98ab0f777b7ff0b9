#pragma once

#include "export/DataRecordSink.h"
#include "library/JsonLinesRecordParser.h"
#include "library/LineBlocks.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zuzozav {

/// Reads and parses a JSON Lines export of ours on a thread of its own, while the thread
/// that asks for the records stores them: the file is read in blocks of whole lines, and
/// each block's lines become records whose texts are views of the block (or of decoded
/// copies kept beside it). Three blocks take turns: one whose records the consumer holds,
/// and up to two read ahead, so memory stays three blocks (of a mebibyte, or the longest
/// line) whatever the file's size. Where no thread can be started, next() reads each block
/// itself.
///
/// The reading stops at the first line that is not a record of ours, or a record whose
/// media label is there when it must not be or missing when it must: the records before it
/// are given, then failure() tells which line and why.
class JsonLinesReadAhead {
public:
    /// Where and why the reading stopped: line 0 when the file could not be read.
    struct Failure {
        std::int64_t line = 0;
        std::string reason;
    };

    /// Starts reading path; report: its records must carry media labels (else must not).
    JsonLinesReadAhead(const std::string& path, bool report);
    /// Stops the reading thread once it is done with the block it is at.
    ~JsonLinesReadAhead();
    JsonLinesReadAhead(const JsonLinesReadAhead&) = delete;
    JsonLinesReadAhead& operator=(const JsonLinesReadAhead&) = delete;

    /// The records of the next block, in the file's order, which last until the next
    /// call; empty at the end of the file or where the reading stopped.
    std::span<const DataRecord> next();
    /// Why the reading stopped before the end of the file, once next() came back empty.
    const std::optional<Failure>& failure() const { return m_failure; }

private:
    // One block and its records. Owned by the reading thread while free or being filled,
    // by the consumer once handed over (m_filled, then m_given); m_mutex guards the hand
    // over both ways.
    struct Batch {
        LineBlock block;
        std::vector<DataRecord> records;
        std::deque<std::string> decoded; // texts with escapes, which the block does not hold
    };

    void readAll();
    std::span<const DataRecord> readHere();
    bool readBlock(Batch& batch, std::optional<Failure>& failure);
    std::optional<Failure> parse(Batch& batch);
    Batch* takeFree();
    void handOver(Batch* batch);

    // The reading's own: the reading thread's once it runs.
    LineBlocks m_blocks;
    JsonLinesRecordParser m_parser;
    std::int64_t m_lineNumber = 0;
    bool m_report;

    std::array<Batch, 3> m_batches;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Batch*> m_free;           // guarded by m_mutex
    std::deque<Batch*> m_filled;          // guarded by m_mutex
    bool m_done = false;                  // guarded by m_mutex: the reading has ended
    bool m_stop = false;                  // guarded by m_mutex: the consumer wants no more
    std::optional<Failure> m_readFailure; // guarded by m_mutex: set before m_done
    Batch* m_given = nullptr;             // the consumer's only
    std::optional<Failure> m_failure;     // the consumer's only
    std::thread m_thread;
};

} // namespace zuzozav
