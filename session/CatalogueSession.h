#pragma once

#include "catalogue/CatalogueContext.h"
#include "catalogue/CatalogueRun.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/EntryLines.h"
#include "catalogue/FolderWalk.h"
#include "catalogue/MediaSettings.h"
#include "catalogue/ProcessingLog.h"
#include "export/ExportWriter.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuzozav {

/// Everything of one program run that does not need a window: the catalogue state, the
/// media settings, the processing log, the catalogue run, the sort hand-over and the
/// export. The desktop dialog and the command-line front end each drive one.
class CatalogueSession {
public:
    CatalogueSession(SettingsStore& settings, PromptsPort& prompts, FileSystemPort& fileSystem,
                     LocaleTextPort& locale);
    CatalogueSession(const CatalogueSession&) = delete;
    CatalogueSession& operator=(const CatalogueSession&) = delete;

    /// The catalogue run over one drop. Running out of memory ends the run: the
    /// "Out of memory." box is shown and the catalogue dropped, never kept short. A stop
    /// the user asks for (state().m_stop) while the run walks or its records are sorted
    /// undoes the drop: what an earlier drop left is put back, the status says "Stopped".
    void ProcessDrop(const std::vector<std::string>& paths);
    /// The export of the catalogue held. Running out of memory ends the export with the
    /// "Out of memory." box; the old file and the catalogue are kept, as they are when the
    /// user stops the export.
    void ExportCatalogue();
    /// Whether the last run or export ended for want of memory.
    bool outOfMemory() const { return m_outOfMemory; }
    /// Whether the last drop was stopped by the user (and undone).
    bool runStopped() const { return m_runStopped; }
    /// The dropped path at which the last run stopped, because its look-up failed when
    /// its turn came, if it did.
    const std::optional<CatalogueRun::StoppedAt>& stoppedAt() const { return m_run.stoppedAt(); }

    /// Replaces how a directory listing's records are sorted. The default sorts at once
    /// on the calling thread and then calls OnSortComplete; the desktop program sorts on
    /// a worker thread and calls OnSortComplete when it is done.
    void setSortStarter(std::function<void()> startSort) { m_startSort = std::move(startSort); }
    /// Locks the commands and sorts the records (what a sort starter runs off-thread).
    void SortRecords();
    /// Unlocks the commands after the sort, then exports or says data can be exported.
    void OnSortComplete();
    /// What exports write from the next drop on: a data format makes the catalogue keep
    /// each entry's data beside its line.
    void setExportFormat(ExportFormat format);
    /// Has each export ask for its format with its file (ExportWriter::setTargetAsker).
    /// The format is chosen after the catalogue is made, so every entry keeps its data.
    void setExportTargetAsker(ExportWriter::TargetAsker asker);
    /// Keeps each entry's data beside its line whatever the export format (from the next
    /// drop on), for the library, and has hook called once an export is written.
    void setWrittenHook(std::function<void(const CatalogueContext&)> hook);

    /// Has hook told the paths of each drop that makes a new catalogue (the catalogue a
    /// later export writes).
    void setDropStartedHook(std::function<void(const std::vector<std::string>&)> hook) {
        m_dropStarted = std::move(hook);
    }
    /// Has hook told when such a drop was stopped by the user and undone, so that the
    /// catalogue a later export writes is the earlier drop's again.
    void setDropStoppedHook(std::function<void()> hook) { m_dropStopped = std::move(hook); }

    /// How many I/O threads read the tree; 0 (the default) adapts the number to the device.
    void setWalkThreads(unsigned threads) { m_walk.setThreads(threads); }
    /// Sets the accepting-drops flag and tells the window to enable or disable commands.
    void EnableControls(bool enable);

    SettingsStore& settings() { return m_settings; }
    CatalogueState& state() { return m_state; }
    MediaSettings& media() { return m_media; }
    ProcessingLog& log() { return m_log; }
    PromptsPort& prompts() { return m_prompts; }

private:
    void startSort();
    /// Ends a run that ran out of memory: no catalogue, controls back, the box shown.
    void abandonRun();
    /// Ends a run the user stopped: the drop undone, controls back, "Stopped".
    void stopRun();
    void showOutOfMemory();

    SettingsStore& m_settings;
    PromptsPort& m_prompts;
    CatalogueState m_state;
    MediaSettings m_media;
    ProcessingLog m_log;
    CatalogueContext m_context;
    EntryLines m_lines;
    FolderWalk m_walk;
    CatalogueRun m_run;
    ExportWriter m_export;
    std::function<void()> m_startSort;
    std::function<void(const std::vector<std::string>&)> m_dropStarted;
    std::function<void()> m_dropStopped;
    bool m_outOfMemory = false;
    bool m_runStopped = false;
    bool m_keepEntryData = false;   ///< kept for the written hook
    bool m_sortOutOfMemory = false; ///< set by SortRecords, perhaps on a worker thread
    bool m_sortStopped = false;     ///< likewise
};

} // namespace zuzozav
