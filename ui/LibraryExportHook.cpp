#include "ui/LibraryExportHook.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "app/TextFormat.h"
#include "catalogue/CatalogueState.h"
#include "library/CatalogueLibrary.h"
#include "library/ExportedCatalogue.h"
#include "library/LibraryError.h"
#include "platform/PromptsPort.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zuzozav {

void LibraryExportHook::noteDrop(const std::vector<std::string>& paths) {
    m_paths = paths;
    m_made = static_cast<std::int64_t>(std::time(nullptr));
}

void LibraryExportHook::addExported(const CatalogueContext& context) {
    if (!context.settings.GetKeepInLibrary()) {
        return;
    }
    const std::string libraryPath = CatalogueLibrary::DefaultPath();
    std::string reason;
    if (!CatalogueLibrary::CreateFolderOf(libraryPath)) {
        reason = FormatMessageText(LoadString(IDS_LIBRARY_FOLDER_FAILED), std::strerror(errno));
    } else {
        context.prompts.beginWaitCursor();
        try {
            addTo(libraryPath, context);
        } catch (const LibraryError& error) {
            reason = error.reason();
        }
        context.prompts.endWaitCursor();
    }
    if (!reason.empty()) {
        // One message for the whole catalogue; the export file stays as it was written.
        context.prompts.messageBox(
            FormatMessageText(LoadString(IDS_LIBRARY_NOT_ADDED_BOX), libraryPath, reason),
            std::string(LoadString(IDS_APP_TITLE)), MessageBoxKind::OkExclamation);
    }
}

void LibraryExportHook::addTo(const std::string& libraryPath, const CatalogueContext& context) {
    CatalogueLibrary library(libraryPath, CatalogueLibrary::Access::Write);
    // The status field shows whole percentages only: a repaint per entry would cost more
    // than the entry.
    int shown = -1;
    ExportedCatalogue(context, m_paths, m_made).addTo(library, [&](double percentage) {
        const int whole = static_cast<int>(percentage);
        if (whole > shown) {
            shown = whole;
            context.state.SetStatusText(FormatText(LoadString(IDS_LIBRARY_ADDING), {percentage}));
        }
    });
}

} // namespace zuzozav
