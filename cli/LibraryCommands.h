#pragma once

#include "catalogue/CatalogueContext.h"
#include "cli/CliOptions.h"

#include <ctime>
#include <string>
#include <vector>

namespace zuzozav {

class CatalogueLibrary;
class LibraryError;

/// zuzozav-cli's work on the catalogue library: adding the catalogue just exported,
/// importing JSON Lines exports, searching and managing the catalogues. Each returns
/// the run's exit status and says on standard error what went wrong.
class LibraryCommands {
public:
    explicit LibraryCommands(const CliOptions& options);

    /// The library file this run uses: --library-file, else the default one.
    const std::string& path() const { return m_path; }

    /// Adds the catalogue of context (just exported) made from paths at made.
    int addExported(const CatalogueContext& context, const std::vector<std::string>& paths,
                    std::time_t made);
    int run(); ///< the library operation of options.mode (not Catalogue)

private:
    int importFiles();
    int search();
    int listCatalogues();
    int renameCatalogue();
    int forgetCatalogue();
    int searchIn(CatalogueLibrary& library);
    /// Reports error (opening or using the library) and gives the status for it.
    int libraryFailed(const LibraryError& error, unsigned messageId) const;

    const CliOptions& m_options;
    std::string m_path;
};

} // namespace zuzozav
