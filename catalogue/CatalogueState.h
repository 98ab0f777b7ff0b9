#pragma once

#include "catalogue/CFolderRecord.h"
#include "catalogue/LineList.h"
#include "catalogue/RunStop.h"
#include "catalogue/TextArena.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

class PromptsPort;

/// The catalogue of one program run: what a drop builds and an export writes.
class CatalogueState {
public:
    /// A catalogue taken out of the state: its lists, their texts and what was counted and
    /// flagged for it.
    struct HeldCatalogue {
        LineList reportLines;
        std::vector<std::unique_ptr<CFolderRecord>> folderRecords;
        TextArena arena;
        std::uint64_t totalBytes = 0;
        int fileCount = 0;
        int saved = 1;
        bool exportEnabled = false;
    };

    explicit CatalogueState(PromptsPort& prompts);

    /// Sets the status text and shows it.
    void SetStatusText(std::string text);
    /// The same, reusing the status text's storage (for a text set at every entry).
    void AssignStatusText(std::string_view text);
    /// Empties both lists, zeroes the counters, marks nothing unsaved, disables Export.
    void ClearState();
    /// Deletes every folder record and empties the list.
    void FreeFolderRecords();
    /// Enables or disables the Export command.
    void EnableExport(bool enabled);
    /// Takes the catalogue out, leaving the state as ClearState leaves it.
    HeldCatalogue TakeCatalogue();
    /// Puts a catalogue taken before back in place of the one held, which is freed.
    void RestoreCatalogue(HeldCatalogue held);

    std::string m_strStatus;         ///< the one line of status shown to the user
    int m_bAcceptingDrops = 1;       ///< a drop is processed only while this is 1
    int m_bSaved = 1;                ///< 0 while a catalogue has not been exported
    int m_bBusy = 0;                 ///< 1 while a run or the sort works
    std::uint64_t m_nTotalBytes = 0; ///< bytes of the entries of a listing
    int m_nFileCount = 0;            ///< files catalogued since the last ClearState
    int m_nExportCounter = 0;        ///< number of the proposed export name
    bool m_bExportEnabled = false;   ///< the Export command is available
    LineList m_arrReportLines;       ///< archive report lines, in the order made
    std::vector<std::unique_ptr<CFolderRecord>> m_arrFolderRecords; ///< listing records
    TextArena m_arena;                                              ///< storage of every line text
    RunStop m_stop; ///< a stop the user asks for while the run, its sort or an export works

private:
    PromptsPort& m_prompts;
};

} // namespace zuzozav
