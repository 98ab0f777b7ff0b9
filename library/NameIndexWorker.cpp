/*
 * Names collect in m_filling through add, and each full batch is queued under m_mutex for run,
 * which folds every name into m_builder on the worker thread and returns the batch to m_spare.
 * m_builder and m_folded are touched by one thread only: the worker while it runs, otherwise the
 * caller. finish must follow the last add.
 */
#include "library/NameIndexWorker.h"

#include "library/NameFolding.h"

#include <system_error>

namespace zuzozav {

NameIndexWorker::NameIndexWorker() {
    startBatch();
    try {
        // If no thread can be made, m_thread stays unjoinable, and handOver and finish take that
        // as the sign to work inline.
        m_thread = std::thread(&NameIndexWorker::run, this);
    } catch (const std::system_error&) {
        // No thread: add() indexes each batch itself.
    }
}

NameIndexWorker::~NameIndexWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        // With the queue emptied first, run returns after the batch it already holds.
        m_waiting.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void NameIndexWorker::add(std::int64_t id, std::string_view name) {
    m_filling.ids.push_back(id);
    m_filling.names += name;
    // ends keeps running end offsets: "ab" then "cde" give names "abcde" and ends [2, 5].
    m_filling.ends.push_back(m_filling.names.size());
    if (m_filling.ids.size() == kBatchNames) {
        handOver();
    }
}

void NameIndexWorker::handOver() {
    if (!m_thread.joinable()) {
        index(m_filling);
    } else {
        std::unique_lock lock(m_mutex);
        // The failure test keeps add from waiting forever once run has stopped; the batch is then
        // dropped and finish rethrows.
        m_changed.wait(lock, [this] { return m_waiting.size() < kBatchesWaiting || m_failure; });
        if (!m_failure) {
            m_waiting.push_back(std::move(m_filling));
        }
        m_filling = Batch();
        // A batch done with is filled again: its room is there already.
        if (!m_spare.empty()) {
            m_filling = std::move(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        m_changed.notify_all();
    }
    startBatch();
}

void NameIndexWorker::startBatch() {
    m_filling.ids.clear();
    m_filling.ends.clear();
    m_filling.names.clear();
    m_filling.ids.reserve(kBatchNames);
    m_filling.ends.reserve(kBatchNames);
    m_filling.names.reserve(kBatchNames * 64);
}

void NameIndexWorker::index(const Batch& batch) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < batch.ids.size(); ++i) {
        m_folded.clear();
        NameFolding::AppendFolded(
            std::string_view(batch.names).substr(start, batch.ends[i] - start), m_folded);
        start = batch.ends[i];
        m_builder.add(batch.ids[i], m_folded);
    }
}

void NameIndexWorker::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_done; });
        // It returns only when the queue is empty, so batches still waiting when finish sets
        // m_done are indexed first.
        if (m_waiting.empty()) {
            return;
        }
        Batch batch = std::move(m_waiting.front());
        m_waiting.pop_front();
        lock.unlock();
        // Wakes a handOver waiting for room in the queue.
        m_changed.notify_all();
        try {
            index(batch);
        } catch (...) {
            lock.lock();
            m_failure = std::current_exception();
            m_waiting.clear();
            m_changed.notify_all();
            return;
        }
        lock.lock();
        m_spare.push_back(std::move(batch));
    }
}

const NameIndexBuilder& NameIndexWorker::finish() {
    if (!m_filling.ids.empty()) {
        handOver();
    }
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    return m_builder;
}

} // namespace zuzozav
