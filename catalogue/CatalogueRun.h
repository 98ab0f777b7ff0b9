#pragma once

#include "catalogue/CatalogueContext.h"

#include <functional>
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
    };

    CatalogueRun(const CatalogueContext& context, EntryLines& lines, FolderWalk& walk, Hooks hooks);

    /// Processes the dropped paths in order. A first path ending in "/" makes the whole
    /// drop a drive-root drop, whose paths are walked without lines of their own.
    void ProcessDrop(const std::vector<std::string>& paths);

    /// The folder that holds path: the text before its last "/", or "/".
    static std::string DropFolderPath(const std::string& path);

private:
    bool startRun();
    /// Handles one dropped path; false when the run must stop (the path is gone).
    bool processPath(std::string path, bool driveRoot);
    void walkDroppedFolder(const std::string& path, bool driveRoot);
    void appendLogLine(const std::string& path);
    CFolderRecord* dropFolderRecord(const std::string& path);
    void finishRun();
    void stopBusy();

    CatalogueContext m_context;
    EntryLines& m_lines;
    FolderWalk& m_walk;
    Hooks m_hooks;
    CFolderRecord* m_dropFolderRecord = nullptr;
};

} // namespace zuzozav
