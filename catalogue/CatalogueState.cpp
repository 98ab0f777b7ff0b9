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
    m_bSaved = 1;
    EnableExport(false);
    FreeFolderRecords();
    m_arena.clear();
}

void CatalogueState::FreeFolderRecords() {
    m_arrFolderRecords.clear();
    m_arrFolderRecords.shrink_to_fit();
}

void CatalogueState::EnableExport(bool enabled) {
    m_bExportEnabled = enabled;
    m_prompts.setExportEnabled(enabled);
}

} // namespace zuzozav
