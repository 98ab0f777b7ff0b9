#include "cli/TerminalPrompts.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "catalogue/MediaSettings.h"

namespace zuzozav {
namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
}

TerminalPrompts::TerminalPrompts(const CliOptions& options, SettingsStore& store, bool showProgress)
    : m_options(options), m_store(store), m_showProgress(showProgress) {}

MessageBoxAnswer TerminalPrompts::messageBox(const std::string& text, const std::string& caption,
                                             MessageBoxKind kind) {
    m_lastMessage = text;
    if (text == LoadString(IDS_NO_FILES)) {
        m_sawNoFiles = true;
    } else if (caption == LoadString(IDS_EXPORT_ERROR)) {
        m_sawOpenFailure = true;
    } else if (kind == MessageBoxKind::OkStop) {
        m_sawWriteFailure = true;
    }
    // The command line has nothing unsaved to protect: every question is answered yes.
    return SilentPrompts::messageBox(text, caption, kind);
}

bool TerminalPrompts::runSettingsDialog(MediaSettings& settings) {
    const int index = settings.LoadSettings();
    if (m_options.mediaType) {
        const int given = MediaSettings::FindMediaType(*m_options.mediaType);
        settings.m_strMediaType =
            given >= 0 ? std::string(MediaSettings::kMediaTypes[given]) : *m_options.mediaType;
    } else if (index >= 0) {
        settings.m_strMediaType = MediaSettings::kMediaTypes[static_cast<std::size_t>(index)];
    } else {
        settings.m_strMediaType = m_store.GetProfileString(
            LoadString(IDS_MEDIA_SECTION), "MediaType", MediaSettings::kDefaultMediaType);
    }
    settings.m_nMediaNumber = m_options.mediaNumber.value_or(settings.m_nMediaNumber);
    settings.m_nZuzozavNumber = m_options.archiveNumber.value_or(settings.m_nZuzozavNumber);
    settings.m_bMultipleZuzozav = m_options.multiple.value_or(settings.m_bMultipleZuzozav);
    return settings.SaveSettings();
}

std::optional<std::string> TerminalPrompts::askExportPath(const std::string&, const std::string&) {
    return m_options.output;
}

void TerminalPrompts::showStatus(const std::string& text) {
    if (!m_showProgress) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_progressShown && now - m_lastProgress < kProgressInterval) {
        return;
    }
    m_lastProgress = now;
    m_progressShown = true;
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    std::fflush(stderr);
}

void TerminalPrompts::endProgress() {
    if (m_progressShown) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        m_progressShown = false;
    }
}

} // namespace zuzozav
