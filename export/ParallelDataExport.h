#pragma once

#include "catalogue/CatalogueContext.h"
#include "export/ExportFormat.h"

#include <functional>
#include <thread>

namespace zuzozav {

class ExportFile;

/// Writes a data format's records to the export file, formatted in parts on several
/// threads and written in order, so the file holds the bytes one writer would give.
///
/// The parts are cut from the records by DataRecordExport; each thread formats the next
/// part not yet taken into memory, and this thread writes the parts as they come, telling
/// the progress of each part's records as it writes it. At most two parts per thread are
/// held formatted or being formatted, which bounds the memory. Where one thread is
/// enough (a small catalogue, one processor) or none can be started, the records are
/// written here as DataRecordExport writes them.
///
/// Running out of memory in a thread stops them all; write then rethrows it, once every
/// thread has ended, as does anything else that stopped a thread.
class ParallelDataExport {
public:
    /// Starts a thread running the function given (throws when it cannot).
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    /// withMedia: the records are an archive report's, with their media labels.
    ParallelDataExport(const CatalogueContext& context, ExportFormat format, bool withMedia,
                       ExportFile& file, std::function<void(double)> progress);

    /// Threads that format (0, the default: as many as the processors this process may
    /// use, up to kMostThreads).
    void setThreads(unsigned threads) { m_threads = threads; }
    /// Records in a part (for tests; kPartRecords unless set).
    void setPartRecords(std::size_t records) { m_partRecords = records; }
    /// Called on a formatting thread before it formats each part, with the part's number
    /// (for tests: what it throws stops the threads as a failure in formatting would).
    void setPartHook(std::function<void(std::size_t)> hook) { m_partHook = std::move(hook); }
    /// How the threads are started (for tests); empty: std::thread.
    void setThreadStarter(ThreadStarter starter) { m_startThread = std::move(starter); }

    /// Writes every record; false when the file failed.
    bool write();

    /// Records in a part.
    static constexpr std::size_t kPartRecords = 2048;
    /// Threads at most by default.
    static constexpr unsigned kMostThreads = 8;

private:
    CatalogueContext m_context;
    ExportFormat m_format;
    bool m_withMedia;
    ExportFile& m_file;
    std::function<void(double)> m_progress;
    unsigned m_threads = 0;
    std::size_t m_partRecords = kPartRecords;
    ThreadStarter m_startThread;
    std::function<void(std::size_t)> m_partHook;
};

} // namespace zuzozav
