#include "export/ParallelDataExport.h"

#include "export/DataRecordExport.h"
#include "export/DataRecordWriter.h"
#include "export/ExportFile.h"
#include "export/RecordOutput.h"
#include "platform/SignalsBlockedScope.h"
#include "platform/UsableCpus.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuzozav {
namespace {

using Position = DataRecordExport::Position;

/// What the threads share: the parts, their formatted bytes, and who waits for whom.
class PartQueue {
public:
    PartQueue(std::vector<Position> cuts, std::size_t held)
        : m_cuts(std::move(cuts)), m_slots(std::max<std::size_t>(1, held)) {}

    std::size_t parts() const { return m_cuts.size() - 1; }
    const Position& from(std::size_t part) const { return m_cuts[part]; }
    const Position& to(std::size_t part) const { return m_cuts[part + 1]; }

    /// A thread's next part to format, or false when there is none or the work stopped.
    bool take(std::size_t& part) {
        std::unique_lock lock(m_mutex);
        m_roomReady.wait(lock, [&] {
            return m_stopped || m_next == parts() || m_next < m_written + m_slots.size();
        });
        if (m_stopped || m_next == parts()) {
            return false;
        }
        part = m_next++;
        return true;
    }
    /// A thread has formatted part into bytes; it gets a spare buffer back in them.
    void formatted(std::size_t part, std::string& bytes) {
        const std::lock_guard lock(m_mutex);
        Slot& slot = m_slots[part % m_slots.size()];
        slot.bytes.swap(bytes);
        slot.ready = true;
        m_partReady.notify_all();
    }
    /// Waits for part's bytes, in order, and takes them (bytes gets them, the slot the
    /// buffer bytes held); false when a thread failed.
    bool next(std::size_t part, std::string& bytes) {
        std::unique_lock lock(m_mutex);
        Slot& slot = m_slots[part % m_slots.size()];
        m_partReady.wait(lock, [&] { return slot.ready || m_failure; });
        if (m_failure) {
            return false;
        }
        bytes.swap(slot.bytes);
        slot.bytes.clear();
        slot.ready = false;
        m_written = part + 1;
        m_roomReady.notify_all();
        return true;
    }
    /// A thread could not go on: every thread stops, and the writer learns it.
    void fail(std::exception_ptr failure) {
        const std::lock_guard lock(m_mutex);
        if (!m_failure) {
            m_failure = std::move(failure);
        }
        m_stopped = true;
        m_roomReady.notify_all();
        m_partReady.notify_all();
    }
    void stop() {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_roomReady.notify_all();
    }
    std::exception_ptr failure() {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    struct Slot {
        std::string bytes;
        bool ready = false;
    };

    const std::vector<Position> m_cuts;
    std::mutex m_mutex;
    std::condition_variable m_roomReady; ///< threads wait for a part they may take
    std::condition_variable m_partReady; ///< the writer waits for the next part
    std::vector<Slot> m_slots;           ///< part p's bytes in slot p % size
    std::size_t m_next = 0;              ///< the next part to take
    std::size_t m_written = 0;           ///< parts taken by the writer
    bool m_stopped = false;
    std::exception_ptr m_failure;
};

/// One formatting thread's writer and its part of the catalogue, made on the writer's
/// thread (which reads the settings) before the thread starts.
struct Formatter {
    Formatter(const CatalogueContext& context, ExportFormat format, bool withMedia)
        : writer(DataRecordWriter::Create(format, output, withMedia)),
          records(context, *writer, [](double) {}) {
        records.readSettings();
    }

    void run(PartQueue& queue, const std::function<void(std::size_t)>& partHook) {
        try {
            std::size_t part = 0;
            while (queue.take(part)) {
                if (partHook) {
                    partHook(part);
                }
                output.bytes().clear();
                records.writeRange(queue.from(part), queue.to(part), false);
                queue.formatted(part, output.bytes());
            }
        } catch (...) {
            // Out of memory, most likely: handed to the writer, which rethrows it.
            queue.fail(std::current_exception());
        }
    }

    MemoryRecordOutput output;
    std::unique_ptr<DataRecordWriter> writer;
    DataRecordExport records;
};

/// The formatting threads, stopped and joined however the writing ends.
class FormatterThreads {
public:
    explicit FormatterThreads(PartQueue& queue) : m_queue(queue) {}
    ~FormatterThreads() {
        m_queue.stop();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    FormatterThreads(const FormatterThreads&) = delete;
    FormatterThreads& operator=(const FormatterThreads&) = delete;

    /// Starts up to count threads; a thread that cannot be started (or made) is done
    /// without. Returns how many run.
    std::size_t start(std::size_t count, const ParallelDataExport::ThreadStarter& startThread,
                      const CatalogueContext& context, ExportFormat format, bool withMedia,
                      const std::function<void(std::size_t)>& partHook) {
        const SignalsBlockedScope signalsBlocked; // the exit signals go to this thread
        try {
            // Room first: a thread started and not stored would end the program.
            m_formatters.reserve(count);
            m_threads.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                m_formatters.push_back(std::make_unique<Formatter>(context, format, withMedia));
                Formatter& formatter = *m_formatters.back();
                m_threads.push_back(startThread(
                    [&formatter, &partHook, this] { formatter.run(m_queue, partHook); }));
            }
        } catch (const std::exception&) {
            // No thread to spare (EAGAIN), or no memory for one: go on with those there are.
        }
        return m_threads.size();
    }

private:
    PartQueue& m_queue;
    std::vector<std::unique_ptr<Formatter>> m_formatters;
    std::vector<std::thread> m_threads;
};

} // namespace

ParallelDataExport::ParallelDataExport(const CatalogueContext& context, ExportFormat format,
                                       bool withMedia, ExportFile& file,
                                       std::function<void(double)> progress)
    : m_context(context), m_format(format), m_withMedia(withMedia), m_file(file),
      m_progress(std::move(progress)) {}

bool ParallelDataExport::write() {
    const std::unique_ptr<DataRecordWriter> writer =
        DataRecordWriter::Create(m_format, m_file, m_withMedia);
    DataRecordExport records(m_context, *writer, m_progress);
    if (!writer->begin()) {
        return false;
    }
    std::vector<Position> cuts = records.cut(m_partRecords);
    const Position first = cuts.front();
    const Position end = cuts.back();
    const std::size_t parts = cuts.size() - 1;
    const unsigned wanted =
        m_threads != 0 ? m_threads : std::min(UsableCpus::Count(), kMostThreads);
    const std::size_t count = std::min<std::size_t>(wanted, parts);
    if (count <= 1) {
        return records.writeRange(first, end, true);
    }
    PartQueue queue(std::move(cuts), 2 * count);
    bool written = true;
    {
        FormatterThreads threads(queue);
        ThreadStarter startThread = m_startThread;
        if (!startThread) {
            startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
        }
        if (threads.start(count, startThread, m_context, m_format, m_withMedia, m_partHook) == 0) {
            return records.writeRange(first, end, true);
        }
        std::string bytes;
        for (std::size_t part = 0; part < parts && written; ++part) {
            if (!queue.next(part, bytes)) {
                break;
            }
            records.showProgress(queue.from(part), queue.to(part));
            written = m_file.writeRaw(bytes);
        }
    }
    if (const std::exception_ptr failure = queue.failure()) {
        std::rethrow_exception(failure);
    }
    return written;
}

} // namespace zuzozav
