#include "catalogue/EntryLines.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "app/TextFormat.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/MediaSettings.h"
#include "platform/DirectoryEntry.h"
#include "platform/LocaleTextPort.h"
#include "platform/PromptsPort.h"
#include "platform/Utf8.h"

#include <new>

namespace zuzozav {

void EntryLines::AddEntryLine(const DirectoryEntry& entry, CFolderRecord* record) {
    m_context.locale.formatDateTime(entry.mtimeSeconds, m_date, m_time);
    try {
        if (m_context.settings.GetProcessType() == 0) {
            addReportLine(entry);
        } else {
            addListingLine(entry, record);
        }
    } catch (const std::bad_alloc&) {
        m_context.prompts.messageBox(std::string(LoadString(IDS_OUT_OF_MEMORY)),
                                     std::string(LoadString(IDS_APP_TITLE)),
                                     MessageBoxKind::OkPlain);
    }
    CatalogueState& state = m_context.state;
    if (!entry.isFolder()) {
        ++state.m_nFileCount;
    }
    state.SetStatusText(FormatText(LoadString(IDS_PROCESSING), {state.m_nFileCount}));
}

void EntryLines::addReportLine(const DirectoryEntry& entry) {
    if (entry.isFolder()) {
        return; // a report lists files only
    }
    std::string name = entry.longName;
    ReplaceControlCharacters(name);
    const MediaSettings& media = m_context.media;
    const std::string line = FormatText(LoadString(IDS_REPORT_LINE),
                                        {name, entry.size, m_date, m_time, media.m_strMediaType,
                                         media.m_nMediaNumber, media.m_nZuzozavNumber});
    CatalogueState& state = m_context.state;
    state.m_arrReportLines.append(state.m_arena, line);
}

std::string EntryLines::sizeText(const DirectoryEntry& entry) const {
    if (entry.isFolder()) {
        return std::string(LoadString(IDS_FOLDER_SIZE));
    }
    return m_context.settings.GetFormatFileSize() != 0
               ? m_context.locale.formatThousands(entry.size)
               : std::to_string(entry.size);
}

void EntryLines::addListingLine(const DirectoryEntry& entry, CFolderRecord* record) {
    LocaleTextPort& locale = m_context.locale;
    std::string name = entry.longName;
    ReplaceControlCharacters(name);
    std::string shortText = entry.shortName;
    ReplaceControlCharacters(shortText);
    const std::string& shortName = shortText.empty() ? name : shortText;

    const bool padded = m_context.settings.GetOutputFormat() != 0;
    const DisplayWidthFunction width = [&locale](std::string_view text) {
        return locale.displayWidth(text);
    };
    std::string line =
        FormatText(LoadString(padded ? IDS_LISTING_PADDED : IDS_LISTING_TAB),
                   {shortName, sizeText(entry), m_date, m_time, name}, padded ? width : nullptr);

    // The long name is the last field; upper-case the two halves apart to know where the
    // name begins in the upper-cased line (the cut falls after a blank or a tab).
    std::string upperName = line.substr(line.size() - name.size());
    line.resize(line.size() - name.size());
    locale.upperCase(line);
    locale.upperCase(upperName);
    const std::size_t nameOffset = line.size();
    line += upperName;

    CatalogueState& state = m_context.state;
    state.m_nTotalBytes += entry.size;
    if (record != nullptr) {
        LineList& list = entry.isFolder() ? record->m_arrFolderLines : record->m_arrFileLines;
        list.append(state.m_arena, line, nameOffset);
    }
}

} // namespace zuzozav
