#pragma once

#include "library/NameIndexBuilder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zuzozav {

/// Folds names (NameFolding) and collects their trigram lists (NameIndexBuilder) on a thread of
/// its own, while the caller goes on storing rows: the names are handed over in batches,
/// and at most a few batches wait. Where no thread can be started, the caller's thread
/// does the work as the batches fill.
class NameIndexWorker {
public:
    NameIndexWorker();
    /// Stops the thread, dropping what it has not done (an addition given up).
    ~NameIndexWorker();
    NameIndexWorker(const NameIndexWorker&) = delete;
    NameIndexWorker& operator=(const NameIndexWorker&) = delete;

    /// Adds entry id (greater than every id added before) with its name as stored.
    void add(std::int64_t id, std::string_view name);
    /// Waits until every name is in the lists and gives them; passes on an exception the
    /// thread met. Call once, after the last add.
    const NameIndexBuilder& finish();

private:
    struct Batch {
        std::vector<std::int64_t> ids;
        std::vector<std::size_t> ends; ///< where each name ends in names
        std::string names;
    };
    static constexpr std::size_t kBatchNames = 4096;
    static constexpr std::size_t kBatchesWaiting = 4;

    void handOver();
    void startBatch();
    void index(const Batch& batch);
    void run();

    NameIndexBuilder m_builder;
    Batch m_filling;
    std::string m_folded;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_waiting;
    std::vector<Batch> m_spare; ///< batches indexed, to be filled again
    bool m_done = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace zuzozav
