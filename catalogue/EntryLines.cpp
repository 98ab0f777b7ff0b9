#include "catalogue/EntryLines.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/MediaSettings.h"
#include "platform/DirectoryEntry.h"
#include "platform/LocaleTextPort.h"
#include "platform/PromptsPort.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <new>

namespace zuzozav {

EntryLines::EntryLines(const CatalogueContext& context)
    : m_context(context), m_reportFormat(LoadString(IDS_REPORT_LINE)),
      m_tabFormat(LoadString(IDS_LISTING_TAB)), m_paddedFormat(LoadString(IDS_LISTING_PADDED)),
      m_processingFormat(LoadString(IDS_PROCESSING)),
      m_displayWidth([&locale = context.locale](std::string_view text) {
          return locale.displayWidth(text);
      }) {}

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
    m_status.clear();
    m_processingFormat.append(m_status, {state.m_nFileCount});
    state.AssignStatusText(m_status);
}

std::string_view EntryLines::printable(const std::string& text, std::string& buffer) {
    if (std::none_of(text.begin(), text.end(), IsControlCharacter)) {
        return text;
    }
    buffer = text;
    ReplaceControlCharacters(buffer);
    return buffer;
}

void EntryLines::addReportLine(const DirectoryEntry& entry) {
    if (entry.isFolder()) {
        return; // a report lists files only
    }
    const std::string_view name = printable(entry.longName, m_name);
    const MediaSettings& media = m_context.media;
    m_line.clear();
    m_reportFormat.append(m_line, {name, entry.size, m_date, m_time, media.m_strMediaType,
                                   media.m_nMediaNumber, media.m_nZuzozavNumber});
    CatalogueState& state = m_context.state;
    state.m_arrReportLines.append(state.m_arena, m_line);
}

std::string_view EntryLines::sizeText(const DirectoryEntry& entry) {
    if (entry.isFolder()) {
        return LoadString(IDS_FOLDER_SIZE);
    }
    if (m_context.settings.GetFormatFileSize() != 0) {
        m_size = m_context.locale.formatThousands(entry.size);
        return m_size;
    }
    m_size.resize(20);
    const auto result = std::to_chars(m_size.data(), m_size.data() + m_size.size(), entry.size);
    m_size.resize(static_cast<std::size_t>(result.ptr - m_size.data()));
    return m_size;
}

void EntryLines::addListingLine(const DirectoryEntry& entry, CFolderRecord* record) {
    LocaleTextPort& locale = m_context.locale;
    const std::string_view name = printable(entry.longName, m_name);
    const std::string_view shortText = printable(entry.shortName, m_shortName);
    const std::string_view shortName = shortText.empty() ? name : shortText;

    const bool padded = m_context.settings.GetOutputFormat() != 0;
    m_line.clear();
    (padded ? m_paddedFormat : m_tabFormat)
        .append(m_line, {shortName, sizeText(entry), m_date, m_time, name},
                padded ? m_displayWidth : m_byteWidth);

    // The long name is the last field; upper-case the two halves apart to know where the
    // name begins in the upper-cased line (the cut falls after a blank or a tab).
    m_upperName.assign(m_line, m_line.size() - name.size());
    m_line.resize(m_line.size() - name.size());
    locale.upperCase(m_line);
    locale.upperCase(m_upperName);
    const std::size_t nameOffset = m_line.size();
    m_line += m_upperName;

    CatalogueState& state = m_context.state;
    state.m_nTotalBytes += entry.size;
    if (record != nullptr) {
        LineList& list = entry.isFolder() ? record->m_arrFolderLines : record->m_arrFileLines;
        list.append(state.m_arena, m_line, nameOffset);
    }
}

} // namespace zuzozav
