#include "session/CatalogueSession.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "catalogue/CatalogueSort.h"
#include "platform/PromptsPort.h"

#include <new>

namespace zuzozav {

CatalogueSession::CatalogueSession(SettingsStore& settings, PromptsPort& prompts,
                                   FileSystemPort& fileSystem, LocaleTextPort& locale)
    : m_settings(settings), m_prompts(prompts), m_state(prompts),
      m_media(settings), m_context{settings, m_state, m_media, m_log, prompts, fileSystem, locale},
      m_lines(m_context), m_walk(m_context, m_lines),
      m_run(m_context, m_lines, m_walk,
            CatalogueRun::Hooks{[this] { startSort(); }, [this] { ExportCatalogue(); },
                                [this](const std::vector<std::string>& paths) {
                                    if (m_dropStarted) {
                                        m_dropStarted(paths);
                                    }
                                }}),
      m_export(m_context) {}

void CatalogueSession::ProcessDrop(const std::vector<std::string>& paths) {
    m_outOfMemory = false;
    m_runStopped = false;
    const RunStop::Scope stoppable(m_state.m_stop);
    try {
        m_run.ProcessDrop(paths);
    } catch (const std::bad_alloc&) {
        abandonRun();
    } catch (const RunStopped&) {
        stopRun();
    }
}

void CatalogueSession::ExportCatalogue() {
    try {
        m_export.ExportCatalogue();
    } catch (const std::bad_alloc&) {
        // The export's new file is gone with it and the old one is kept; the catalogue
        // itself is whole and stays for another try.
        m_outOfMemory = true;
        m_state.SetStatusText(std::string(LoadString(IDS_CAN_EXPORT)));
        showOutOfMemory();
    }
}

void CatalogueSession::abandonRun() {
    // A catalogue missing what could not be stored is no record of the medium: drop it
    // all (which also gives back its memory) rather than offer it as complete.
    m_outOfMemory = true;
    m_run.DropReplaced(); // its memory too
    EnableControls(true);
    m_state.ClearState(); // after the controls: it disables Export again
    m_log.ClearLog();
    m_state.m_bBusy = 0;
    m_prompts.endWaitCursor();
    m_state.SetStatusText(std::string(LoadString(IDS_IDLE)));
    showOutOfMemory();
}

void CatalogueSession::stopRun() {
    m_runStopped = true;
    m_run.PutBackReplaced();
    if (m_state.m_bBusy != 0) {
        m_state.m_bBusy = 0;
        m_prompts.endWaitCursor();
    }
    // Export as the catalogue put back has it (PutBackReplaced), before the window looks.
    m_state.m_bAcceptingDrops = 1;
    m_prompts.setControlsEnabled(true);
    m_state.SetStatusText(std::string(LoadString(IDS_STOPPED)));
    if (m_dropStopped) {
        m_dropStopped();
    }
}

void CatalogueSession::showOutOfMemory() {
    m_prompts.messageBox(std::string(LoadString(IDS_OUT_OF_MEMORY)),
                         std::string(LoadString(IDS_APP_TITLE)), MessageBoxKind::OkPlain);
}

void CatalogueSession::setExportFormat(ExportFormat format) {
    m_export.setFormat(format);
    m_lines.setKeepEntryData(m_keepEntryData || format != ExportFormat::Text);
}

void CatalogueSession::setWrittenHook(std::function<void(const CatalogueContext&)> hook) {
    m_keepEntryData = hook != nullptr;
    m_lines.setKeepEntryData(m_keepEntryData || m_export.format() != ExportFormat::Text);
    m_export.setWrittenHook(std::move(hook));
}

void CatalogueSession::setExportTargetAsker(ExportWriter::TargetAsker asker) {
    m_export.setTargetAsker(std::move(asker));
    m_lines.setKeepEntryData(true);
}

void CatalogueSession::startSort() {
    m_state.m_stop.begin(); // until OnSortComplete
    if (m_startSort) {
        m_startSort();
        return;
    }
    EnableControls(false);
    SortRecords();
    OnSortComplete();
}

void CatalogueSession::SortRecords() {
    m_sortOutOfMemory = false;
    m_sortStopped = false;
    try {
        SortFolderRecords(m_state.m_arrFolderRecords, &m_state.m_stop);
    } catch (const std::bad_alloc&) {
        m_sortOutOfMemory = true; // dealt with by OnSortComplete, on the calling thread
    } catch (const RunStopped&) {
        m_sortStopped = true; // likewise
    }
}

void CatalogueSession::OnSortComplete() {
    // A stop asked for after the sort itself was done still undoes the drop: the user
    // said so before the listing was offered.
    const bool stopped = m_sortStopped || m_state.m_stop.requested();
    m_sortStopped = false;
    m_state.m_stop.end(); // begun by startSort
    if (m_sortOutOfMemory) {
        m_sortOutOfMemory = false;
        abandonRun();
        return;
    }
    if (stopped) {
        stopRun();
        return;
    }
    m_run.DropReplaced();
    EnableControls(true);
    m_state.m_bBusy = 0;
    m_prompts.endWaitCursor();
    if (m_settings.GetExportData() != 0) {
        ExportCatalogue();
    } else {
        m_state.SetStatusText(std::string(LoadString(IDS_CAN_EXPORT)));
    }
}

void CatalogueSession::EnableControls(bool enable) {
    m_state.m_bAcceptingDrops = enable ? 1 : 0;
    m_state.EnableExport(enable);
    m_prompts.setControlsEnabled(enable);
}

} // namespace zuzozav
