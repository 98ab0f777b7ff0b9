/*
 * Builds what the library stores for a catalogue that was just exported, and adds it. info gathers
 * the report flag, the dropped paths, the option words, the host name and the time given. addTo
 * pairs that with a producer that runs DataRecordExport into the library's sink, inside one add
 * call.
 */
#include "library/ExportedCatalogue.h"

#include "app/SettingsStore.h"
#include "export/DataRecordExport.h"
#include "library/LibraryError.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace zuzozav {

ExportedCatalogue::ExportedCatalogue(const CatalogueContext& context,
                                     std::vector<std::string> paths, std::int64_t made)
    : m_context(context), m_paths(std::move(paths)), m_made(made) {}

std::string ExportedCatalogue::OptionWords(const SettingsStore& s) {
    // Process type 1 is a listing and anything else a report, as in info(). Each setting adds one
    // of two words, so the string always has seven words.
    std::string words = s.GetProcessType() == 1 ? "--listing" : "--report";
    words += s.GetOutputFormat() != 0 ? " --padded" : " --tab";
    words += s.GetFormatFileSize() != 0 ? " --thousands" : " --no-thousands";
    words += s.GetExcludeHiddenSystemInfo() != 0 ? " --no-hidden" : " --hidden";
    words += s.GetExcludeSubFolders() != 0 ? " --no-subfolders" : " --subfolders";
    words += s.GetDirectoryOnly() != 0 ? " --directories-only" : " --with-files";
    words += s.GetExcludeEmptyFolders() != 0 ? " --exclude-empty" : " --include-empty";
    return words;
}

LibraryCatalogueInfo ExportedCatalogue::info() const {
    LibraryCatalogueInfo info;
    info.report = m_context.settings.GetProcessType() != 1;
    info.paths = m_paths;
    info.options = OptionWords(m_context.settings);
    char host[256] = "";
    // The buffer starts zeroed and one byte is held back, so it stays terminated even when the
    // name is truncated or gethostname fails.
    gethostname(host, sizeof host - 1);
    info.host = host;
    info.made = m_made;
    return info;
}

std::int64_t ExportedCatalogue::addTo(CatalogueLibrary& library,
                                      const std::function<void(double)>& progress) const {
    const CatalogueContext& context = m_context;
    // The lambda captures by reference; add runs it before addTo returns, while context and
    // progress still exist. An empty progress is replaced by a no-op.
    auto produce = [&context, &progress](DataRecordSink& sink) {
        return DataRecordExport(
                   context, sink, progress ? progress : [](double) {})
            .write();
    };
    try {
        // A single addition yields a single id, so front() is its id.
        return library.add({{info(), produce}}).front();
    } catch (const std::bad_alloc&) {
        // The export is written; only the library's copy of the catalogue is missing.
        throw LibraryError(LibraryError::Kind::Other, std::strerror(ENOMEM));
    }
}

} // namespace zuzozav
