#include "catalogue/EntryLines.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/EntryData.h"
#include "catalogue/MediaSettings.h"
#include "platform/DirectoryEntry.h"
#include "platform/FileSystemPort.h"
#include "platform/LocaleTextPort.h"
#include "platform/PromptsPort.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <new>

namespace zuzozav {
namespace {

// How a report line ends: its media label (see IDS_REPORT_LINE).
constexpr std::string_view kMediaLabelFormat = "%s%02d-%02d";

} // namespace

EntryLines::EntryLines(const CatalogueContext& context)
    : m_context(context), m_reportFormat(LoadString(IDS_REPORT_LINE)),
      m_tabFormat(LoadString(IDS_LISTING_TAB)), m_paddedFormat(LoadString(IDS_LISTING_PADDED)),
      m_processingFormat(LoadString(IDS_PROCESSING)), m_mediaLabelFormat(kMediaLabelFormat),
      m_displayWidth([&locale = context.locale](std::string_view text) {
          return locale.displayWidth(text);
      }) {}

void EntryLines::AddEntryLine(const DirectoryEntry& entry, CFolderRecord* record,
                              std::string_view folder) {
    m_context.locale.formatDateTime(entry.mtimeSeconds, m_date, m_time);
    // A line that cannot be stored for want of memory (std::bad_alloc) ends the whole run
    // (CatalogueSession): going on would give a catalogue short of lines whose counts
    // still include them.
    if (m_context.settings.GetProcessType() == 0) {
        addReportLine(entry, folder);
    } else {
        addListingLine(entry, record, folder);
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

void EntryLines::addReportLine(const DirectoryEntry& entry, std::string_view folder) {
    if (entry.isFolder()) {
        return; // a report lists files only
    }
    const std::string_view name = printable(entry.longName, m_name);
    const MediaSettings& media = m_context.media;
    m_line.clear();
    m_reportFormat.append(m_line, {name, entry.size, m_date, m_time, media.m_strMediaType,
                                   media.m_nMediaNumber, media.m_nZuzozavNumber});
    CatalogueState& state = m_context.state;
    if (!m_keepEntryData) {
        state.m_arrReportLines.append(state.m_arena, m_line);
        return;
    }
    m_mediaLabel.clear();
    m_mediaLabelFormat.append(m_mediaLabel,
                              {media.m_strMediaType, media.m_nMediaNumber, media.m_nZuzozavNumber});
    encodeEntryData(entry, folder, static_cast<std::uint32_t>(m_mediaLabel.size()));
    state.m_arrReportLines.append(state.m_arena, m_line, 0, m_entryData);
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

void EntryLines::addListingLine(const DirectoryEntry& entry, CFolderRecord* record,
                                std::string_view folder) {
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
    if (record == nullptr) {
        return;
    }
    LineList& list = entry.isFolder() ? record->m_arrFolderLines : record->m_arrFileLines;
    if (!m_keepEntryData) {
        list.append(state.m_arena, m_line, nameOffset);
        return;
    }
    encodeEntryData(entry, folder, 0);
    list.append(state.m_arena, m_line, nameOffset, m_entryData);
    if (entry.isFolder()) {
        // The walk of this folder, if any, starts next and asks for its record's data.
        m_lastFolderData = list.line(list.size() - 1).trailer();
        m_lastFolderGeneration = state.m_arena.generation();
    }
}

std::string_view EntryLines::storedFolder(std::string_view folder) {
    TextArena& arena = m_context.state.m_arena;
    if (m_storedFolderGeneration == arena.generation() && folder == m_folderPath) {
        return m_storedFolder;
    }
    m_folderPath.assign(folder);
    const bool slashed = !folder.empty() && folder.back() == '/';
    m_storedFolder = arena.store(folder, slashed ? std::string_view() : std::string_view("/"));
    m_storedFolder = {m_storedFolder.data(), folder.size() + (slashed ? 0 : 1)};
    m_storedFolderGeneration = arena.generation();
    return m_storedFolder;
}

void EntryLines::encodeEntryData(const DirectoryEntry& entry, std::string_view folder,
                                 std::uint32_t mediaLabelSize) {
    EntryData data;
    data.folder = storedFolder(folder);
    data.tail = entry.longName;
    data.nameSize = static_cast<std::uint32_t>(entry.longName.size());
    data.mediaLabelSize = mediaLabelSize;
    data.describe(entry);
    // AddEntryLine has just formatted this entry's time.
    if (const std::optional<long> offset = m_context.locale.lastUtcOffset()) {
        data.utcOffset = static_cast<std::int32_t>(*offset);
    }
    data.encode(m_entryData);
}

const char* EntryLines::FolderEntryData(const std::string& path, const DirectoryEntry* described) {
    if (!m_keepEntryData) {
        return nullptr;
    }
    TextArena& arena = m_context.state.m_arena;
    if (m_lastFolderData != nullptr && m_lastFolderGeneration == arena.generation() &&
        EntryData::decode(m_lastFolderData).hasPath(path)) {
        return m_lastFolderData;
    }
    // A dropped folder, a drive root or the folder that holds the dropped paths: no line
    // of the walk names it, so it is looked up as a dropped path is.
    DirectoryEntry entry;
    int error = 0;
    if (described != nullptr) {
        entry = *described;
    } else if (!m_context.fileSystem.lookupItem(path, entry, error)) {
        // Gone or out of reach since: the listing still names the folder, but its data
        // record is left out, as the walk leaves out what it cannot read.
        m_context.prompts.reportUnreadable(path, error);
        return EntryData::kNone;
    }
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : std::min(slash + 1, end);
    EntryData data;
    data.tail = path;
    data.nameOffset = static_cast<std::uint32_t>(begin);
    data.nameSize = static_cast<std::uint32_t>(end - begin);
    data.describe(entry);
    data.encode(m_entryData);
    return arena.store({}, m_entryData).data();
}

} // namespace zuzozav
