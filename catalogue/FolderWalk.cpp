#include "catalogue/FolderWalk.h"

#include "app/SettingsStore.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/EntryLines.h"
#include "platform/FileSystemPort.h"
#include "platform/LocaleTextPort.h"
#include "platform/Utf8.h"

namespace zuzozav {

std::string FolderWalk::SubFolderPath(const std::string& path, const std::string& name) {
    if (!path.empty() && path.back() == '/') {
        return path + name;
    }
    return path + "/" + name;
}

bool FolderWalk::WalkFolder(const std::string& path) {
    const SettingsStore& settings = m_context.settings;
    std::unique_ptr<CFolderRecord> record;
    if (settings.GetProcessType() == 1) {
        record = std::make_unique<CFolderRecord>();
        record->m_strPath = path;
        ReplaceControlCharacters(record->m_strPath);
        m_context.locale.upperCase(record->m_strPath);
    }
    std::unique_ptr<FolderEnumeration> enumeration = m_context.fileSystem.openFolder(path);
    if (!enumeration) {
        return false;
    }
    DirectoryEntry entry;
    while (enumeration->next(entry)) {
        if (settings.GetExcludeHiddenSystemInfo() != 0 && entry.isHiddenOrSystem()) {
            continue;
        }
        if (!entry.isFolder()) {
            m_lines.AddEntryLine(entry, record.get());
            continue;
        }
        if (entry.longName == "." || entry.longName == "..") {
            continue;
        }
        m_lines.AddEntryLine(entry, record.get());
        if (settings.GetExcludeSubFolders() == 0) {
            WalkFolder(SubFolderPath(path, entry.longName));
        }
    }
    enumeration.reset();
    if (record) {
        m_context.state.m_arrFolderRecords.push_back(std::move(record));
    }
    return true;
}

} // namespace zuzozav
