#pragma once

#include "catalogue/CatalogueContext.h"
#include "cli/CliOptions.h"
#include "library/CatalogueLibrary.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace zuzozav {

class LibraryError;

/// zuzozav-cli's work on the catalogue library: adding the catalogue just exported,
/// importing JSON Lines exports, searching and managing the catalogues. Each returns
/// the run's exit status and says on standard error what went wrong. A library another
/// program writes is waited for (CatalogueLibrary::kDefaultLockWaitMs, or
/// ZUZOZAV_LIBRARY_WAIT_MS for tests), which a terminal on standard error is told once.
class LibraryCommands {
public:
    explicit LibraryCommands(const CliOptions& options);

    /// The library file this run uses: --library-file, else the default one.
    const std::string& path() const { return m_path; }

    /// Adds the catalogue of context (just exported) made from paths at made.
    int addExported(const CatalogueContext& context, const std::vector<std::string>& paths,
                    std::time_t made);
    int run(); ///< the library operation of options.mode (not Catalogue)
    /// Called before the wait is told (to end a progress line).
    void setBeforeWaitNotice(std::function<void()> before) {
        m_beforeWaitNotice = std::move(before);
    }

private:
    int importFiles();
    int search();
    int listCatalogues();
    int renameCatalogue();
    int forgetCatalogue();
    int searchIn(CatalogueLibrary& library);
    CatalogueLibrary openLibrary(CatalogueLibrary::Access access) const;
    /// Reports error (opening or using the library) and gives the status for it.
    int libraryFailed(const LibraryError& error, unsigned messageId) const;

    const CliOptions& m_options;
    std::string m_path;
    int m_lockWaitMs;
    bool m_tellWaiting; ///< standard error is a terminal and -q was not given
    std::function<void()> m_beforeWaitNotice;
};

} // namespace zuzozav
