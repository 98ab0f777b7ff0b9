#include "ui/LibraryExportHook.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "app/TextFormat.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/MediaSettings.h"
#include "catalogue/ProcessingLog.h"
#include "library/CatalogueLibrary.h"
#include "library/ExportedCatalogue.h"
#include "library/LibraryError.h"
#include "platform/PosixLocaleText.h"
#include "platform/SilentPrompts.h"
#include "ui/StoppableFileSystem.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zuzozav {
namespace {

// The status while an add opens the library or waits for it.
constexpr unsigned IDS_LIBRARY_ADD_START = 41012;

// Thrown from the add's progress to end it early; never leaves the worker.
struct AddStopped {};

} // namespace

/// What the worker adds: the catalogue taken out of the window's state, in a state of its
/// own, with a copy of the settings (the window's store is not read from another thread)
/// and the rest of a context, none of which the window touches.
struct LibraryExportHook::Job {
    explicit Job(const SettingsStore& settings)
        : store(settings), state(prompts),
          media(store), context{store, state,   media,
                                log,   prompts, StoppableFileSystem::ProcessFileSystem(),
                                locale} {
        store.setReadOnly(true);
        store.setWriteFailureHandler({});
    }

    SettingsStore store;
    SilentPrompts prompts;
    CatalogueState state;
    MediaSettings media;
    ProcessingLog log;
    PosixLocaleText locale;
    CatalogueContext context;
    std::vector<std::string> paths;
    std::int64_t made = 0;
};

LibraryExportHook::LibraryExportHook(StatusHandler status, DoneHandler done)
    : m_status(std::move(status)), m_done(std::move(done)),
      m_stop(std::make_shared<std::atomic<bool>>(false)) {}

LibraryExportHook::~LibraryExportHook() = default;

void LibraryExportHook::noteDrop(const std::vector<std::string>& paths) {
    m_before = std::move(m_drop);
    m_drop = {paths, static_cast<std::int64_t>(std::time(nullptr))};
}

void LibraryExportHook::forgetDrop() {
    m_drop = std::move(m_before);
    m_before = {};
}

void LibraryExportHook::stop() {
    if (!isAdding()) {
        return;
    }
    m_stop->store(true);
    m_worker.interrupt();
}

void LibraryExportHook::addExported(const CatalogueContext& context) {
    if (!context.settings.GetKeepInLibrary() || isAdding()) {
        return;
    }
    auto job = std::make_shared<Job>(context.settings);
    // The export empties the catalogue next: the add takes it now, and the window is free.
    job->state.RestoreCatalogue(context.state.TakeCatalogue());
    job->paths = m_drop.paths;
    job->made = m_drop.made;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_status(std::string(LoadString(IDS_LIBRARY_ADD_START)));
    m_worker.start([this, job, stop = m_stop](LibraryWorker& worker) -> LibraryWorker::Answer {
        const std::string libraryPath = CatalogueLibrary::DefaultPath();
        Outcome outcome = Outcome::Added;
        std::string reason;
        if (!CatalogueLibrary::CreateFolderOf(libraryPath)) {
            outcome = Outcome::Failed;
            reason = FormatMessageText(LoadString(IDS_LIBRARY_FOLDER_FAILED), std::strerror(errno));
        } else {
            try {
                // Waits here, or at the add, while another program writes to the library.
                CatalogueLibrary library(libraryPath, CatalogueLibrary::Access::Write);
                const LibraryWorker::InUse inUse(worker, library);
                // The status field shows whole percentages only: a repaint per entry would
                // cost more than the entry.
                int shown = -1;
                const auto progress = [&](double percentage) {
                    if (stop->load()) {
                        throw AddStopped();
                    }
                    const int whole = static_cast<int>(percentage);
                    if (whole > shown) {
                        shown = whole;
                        worker.post([this, text = FormatText(LoadString(IDS_LIBRARY_ADDING),
                                                             {percentage})] { m_status(text); });
                    }
                };
                if (stop->load()) {
                    throw AddStopped();
                }
                ExportedCatalogue(job->context, job->paths, job->made).addTo(library, progress);
            } catch (const AddStopped&) {
                outcome = Outcome::Stopped;
            } catch (const LibraryError& error) {
                // An interrupted add fails as stopped: the library is as it was either way.
                outcome = stop->load() ? Outcome::Stopped : Outcome::Failed;
                reason = error.reason();
            }
        }
        std::string message;
        if (outcome == Outcome::Failed) {
            // One message for the whole catalogue; the export file stays as it was written.
            message = FormatMessageText(LoadString(IDS_LIBRARY_NOT_ADDED_BOX), libraryPath, reason);
        }
        return [this, outcome, message] { m_done(outcome, message); };
    });
}

} // namespace zuzozav
