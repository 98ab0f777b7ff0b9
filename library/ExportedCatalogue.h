#pragma once

#include "catalogue/CatalogueContext.h"
#include "library/CatalogueLibrary.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zuzozav {

class SettingsStore;

/// A catalogue just exported, as it goes into the library: the records the data export
/// writes, with the PATHs dropped, the options in force, the host and the time it was made.
/// zuzozav-cli --library and the desktop program both add their exports through it.
class ExportedCatalogue {
public:
    ExportedCatalogue(const CatalogueContext& context, std::vector<std::string> paths,
                      std::int64_t made);

    /// What the library keeps of the catalogue besides its records.
    LibraryCatalogueInfo info() const;
    /// Adds the catalogue to library in one transaction and returns its id; progress is
    /// told the percentage given. Throws LibraryError (running out of memory included).
    std::int64_t addTo(CatalogueLibrary& library,
                       const std::function<void(double)>& progress = {}) const;

    /// The options of a catalogue as zuzozav-cli spells them.
    static std::string OptionWords(const SettingsStore& settings);

private:
    const CatalogueContext& m_context;
    std::vector<std::string> m_paths;
    std::int64_t m_made;
};

} // namespace zuzozav
