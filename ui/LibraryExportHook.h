#pragma once

#include "catalogue/CatalogueContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zuzozav {

/// What the desktop program does once an export is written: when the Options box "Keep
/// catalogues in the library for searching" is on, the catalogue goes into the library at
/// CatalogueLibrary::DefaultPath(). A failure is told in one message box and leaves the
/// export as it was written.
class LibraryExportHook {
public:
    /// Notes the PATHs of the drop that makes the next catalogue, and when it was made.
    void noteDrop(const std::vector<std::string>& paths);
    /// Adds the catalogue just exported (the session's written hook).
    void addExported(const CatalogueContext& context);

private:
    /// Adds it, showing the percentage added in the status field under the wait cursor.
    void addTo(const std::string& libraryPath, const CatalogueContext& context);

    std::vector<std::string> m_paths;
    std::int64_t m_made = 0;
};

} // namespace zuzozav
