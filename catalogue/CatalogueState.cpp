/*
 * Keeps the status text and the Export state in step with the prompts port, and moves a whole
 * catalogue out of the state and back. TakeCatalogue and RestoreCatalogue both run ClearState, so
 * the counters and Export are reset between the two catalogues.
 */
#include "catalogue/CatalogueState.h"

#include "app/StringTable.h"
#include "platform/PromptsPort.h"

namespace zuzozav {

CatalogueState::CatalogueState(PromptsPort& prompts)
    : m_strStatus(LoadString(IDS_IDLE)), m_prompts(prompts) {}

void CatalogueState::SetStatusText(std::string text) {
    m_strStatus = std::move(text);
    m_prompts.showStatus(m_strStatus);
}

void CatalogueState::AssignStatusText(std::string_view text) {
    m_strStatus.assign(text);
    m_prompts.showStatus(m_strStatus);
}

void CatalogueState::ClearState() {
    m_arrReportLines.clear();
    m_nFileCount = 0;
    m_nTotalBytes = 0;
    // 1 means nothing unsaved, so an emptied catalogue raises no unsaved-data question.
    m_bSaved = 1;
    EnableExport(false);
    FreeFolderRecords();
    // The arena holds the line texts, so it is cleared after the lists that refer to them.
    m_arena.clear();
}

CatalogueState::HeldCatalogue CatalogueState::TakeCatalogue() {
    HeldCatalogue held;
    held.reportLines = std::move(m_arrReportLines);
    held.folderRecords = std::move(m_arrFolderRecords);
    held.arena = std::move(m_arena);
    held.totalBytes = m_nTotalBytes;
    held.fileCount = m_nFileCount;
    held.saved = m_bSaved;
    held.exportEnabled = m_bExportEnabled;
    // Resets what the moves left behind and disables Export, as the header promises.
    ClearState();
    return held;
}

void CatalogueState::RestoreCatalogue(HeldCatalogue held) {
    // Frees the current catalogue before the held one moves in.
    ClearState();
    m_arrReportLines = std::move(held.reportLines);
    m_arrFolderRecords = std::move(held.folderRecords);
    m_arena = std::move(held.arena);
    m_nTotalBytes = held.totalBytes;
    m_nFileCount = held.fileCount;
    m_bSaved = held.saved;
    // Goes through EnableExport so the prompts port shows the restored state too.
    EnableExport(held.exportEnabled);
}

void CatalogueState::FreeFolderRecords() {
    m_arrFolderRecords.clear();
    // Also gives back the vector's capacity.
    m_arrFolderRecords.shrink_to_fit();
}

void CatalogueState::EnableExport(bool enabled) {
    m_bExportEnabled = enabled;
    m_prompts.setExportEnabled(enabled);
}

} // namespace zuzozav
