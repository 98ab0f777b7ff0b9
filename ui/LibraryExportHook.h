#pragma once

#include "catalogue/CatalogueContext.h"
#include "ui/LibraryWorker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuzozav {

/// What the desktop program does once an export is written: when the Options box "Keep
/// catalogues in the library for searching" is on, the catalogue goes into the library at
/// CatalogueLibrary::DefaultPath(), on a worker thread, so that the window goes on while
/// the library is written or waits for another program that writes to it. The add is one
/// transaction: it commits whole or, failed or stopped, leaves the library as it was. A
/// failure is told in one message and leaves the export as it was written.
class LibraryExportHook {
public:
    enum class Outcome { Added, Failed, Stopped };
    /// The status text while the add goes on (on the window's thread).
    using StatusHandler = std::function<void(const std::string& text)>;
    /// The add has ended; message is the failure's, to be shown (on the window's thread).
    using DoneHandler = std::function<void(Outcome outcome, const std::string& message)>;

    LibraryExportHook(StatusHandler status, DoneHandler done);
    /// Waits for an add under way to commit or roll back.
    ~LibraryExportHook();
    LibraryExportHook(const LibraryExportHook&) = delete;
    LibraryExportHook& operator=(const LibraryExportHook&) = delete;

    /// Notes the PATHs of the drop that makes the next catalogue, and when it was made.
    void noteDrop(const std::vector<std::string>& paths);
    /// The drop noted last was undone: the catalogue an export writes is the one before.
    void forgetDrop();
    /// The session's written hook: takes the catalogue just exported out of the state and
    /// starts adding it, when the Options box says so.
    void addExported(const CatalogueContext& context);

    /// From the start of an add until its outcome has been handed to the done handler.
    bool isAdding() const { return m_worker.isRunning(); }
    /// Has the add under way give up as soon as it can: it rolls back. Nothing when none is.
    void stop();
    /// Whether the add under way was asked to stop.
    bool stopping() const { return m_stop->load(); }

private:
    struct Drop {
        std::vector<std::string> paths;
        std::int64_t made = 0;
    };
    struct Job;

    StatusHandler m_status;
    DoneHandler m_done;
    Drop m_drop;
    Drop m_before; ///< the drop noted before the last, for forgetDrop
    std::shared_ptr<std::atomic<bool>> m_stop;
    LibraryWorker m_worker;
};

} // namespace zuzozav
