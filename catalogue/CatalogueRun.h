#pragma once

#include "catalogue/CatalogueContext.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/ProcessingLog.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuzozav {

class EntryLines;
class FolderWalk;
struct CFolderRecord;
struct DirectoryEntry;

/// The catalogue run over one drop: asks what it needs, walks every dropped path and
/// fills the catalogue; ends by enabling export (archive report) or starting the sort
/// (directory listing).
class CatalogueRun {
public:
    struct Hooks {
        std::function<void()> startSort;       ///< hands the records to the sort
        std::function<void()> exportCatalogue; ///< the export, for an automatic export
        /// Told the paths of a drop that goes on to make a new catalogue (not one given up
        /// at the unsaved-data question or the Settings dialog).
        std::function<void(const std::vector<std::string>&)> dropStarted;
    };

    CatalogueRun(const CatalogueContext& context, EntryLines& lines, FolderWalk& walk, Hooks hooks);

    /// A dropped path whose look-up failed when its turn came, which stopped the run.
    struct StoppedAt {
        std::size_t index = 0; ///< of the path in the drop
        int error = 0;         ///< why its look-up failed (ENOENT: it is gone)
    };

    /// Processes the dropped paths in order. A first path ending in "/" makes the whole
    /// drop a drive-root drop, whose paths are walked without lines of their own.
    ///
    /// The walk may be stopped (CatalogueState::m_stop): RunStopped then leaves it, with the
    /// busy flag and the wait cursor still set, and PutBackReplaced undoes the drop.
    void ProcessDrop(const std::vector<std::string>& paths);
    /// Whether a drop's catalogue is in the making (walked or sorted): what it replaced is
    /// kept until it is made, so that a drop stopped part way can be undone.
    bool replacing() const { return m_replaced.has_value(); }
    /// Puts back the catalogue and the processing log the drop in the making replaced, as
    /// if it had not happened: its own catalogue is freed.
    void PutBackReplaced();
    /// The drop's catalogue is made (sorted): what it replaced is freed.
    void DropReplaced() { m_replaced.reset(); }
    /// The dropped path at which the last run stopped, if it stopped at one.
    const std::optional<StoppedAt>& stoppedAt() const { return m_stoppedAt; }

    /// The folder that holds path: the text before its last "/", or "/".
    static std::string DropFolderPath(const std::string& path);

private:
    bool startRun();
    /// Handles one dropped path; false when the run must stop (the path is gone), error
    /// then holding why.
    bool processPath(std::string path, bool driveRoot, int& error);
    /// Walks a dropped folder; described is what looking it up gave (none in a drive-root
    /// drop).
    void walkDroppedFolder(const std::string& path, bool driveRoot,
                           const DirectoryEntry* described);
    void appendLogLine(const std::string& path);
    CFolderRecord* dropFolderRecord(const std::string& path);
    void finishRun();
    void stopBusy();

    CatalogueContext m_context;
    EntryLines& m_lines;
    FolderWalk& m_walk;
    Hooks m_hooks;
    /// What an earlier drop left, while this drop's catalogue is in the making.
    struct Replaced {
        CatalogueState::HeldCatalogue catalogue;
        ProcessingLog log;
    };

    CFolderRecord* m_dropFolderRecord = nullptr;
    std::optional<StoppedAt> m_stoppedAt;
    std::optional<Replaced> m_replaced;
};

} // namespace zuzozav
