#pragma once

#include "platform/PromptsPort.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zuzozav::test {

/// A message box the run showed.
struct ShownMessage {
    std::string text;
    std::string caption;
    MessageBoxKind kind;
};

/// Answers the catalogue's questions from a script and records what it was shown.
class ScriptedPrompts final : public PromptsPort {
public:
    MessageBoxAnswer messageBox(const std::string& text, const std::string& caption,
                                MessageBoxKind kind) override;
    bool runSettingsDialog(MediaSettings& settings) override;
    std::optional<std::string> askExportPath(const std::string& proposedName,
                                             const std::string& initialFolder) override;
    void showStatus(const std::string& text) override;
    void setExportEnabled(bool enabled) override { exportEnabled = enabled; }
    void setControlsEnabled(bool enabled) override { controlsEnabled.push_back(enabled); }
    void beginWaitCursor() override { ++waitCursorDepth; }
    void endWaitCursor() override { --waitCursorDepth; }
    void bringToForeground() override {}
    void openWithShell(const std::string& path) override { opened.push_back(path); }
    void sleep(std::uint32_t ms) override { sleeps.push_back(ms); }
    void reportUnreadable(const std::string& path, int error) override {
        unreadable.emplace_back(path, error);
    }

    // The script.
    std::deque<MessageBoxAnswer> yesNoAnswers;          ///< default Yes when empty
    bool settingsOk = true;                             ///< OK or Cancel in the Settings dialog
    std::function<void(MediaSettings&)> onSettings;     ///< what the user changes before OK
    std::deque<std::optional<std::string>> exportPaths; ///< default cancel when empty

    // What happened.
    std::vector<ShownMessage> messages;
    std::vector<std::string> proposedNames;
    std::vector<std::string> initialFolders;
    std::vector<std::string> statusTexts; ///< every status change except "Processing file"
    std::string lastStatus;
    std::string lastProcessingStatus;
    int settingsDialogs = 0;
    int waitCursorDepth = 0;
    bool exportEnabled = false;
    std::vector<bool> controlsEnabled;
    std::vector<std::string> opened;
    std::vector<std::uint32_t> sleeps;
    std::vector<std::pair<std::string, int>> unreadable; ///< path and error, in order
};

} // namespace zuzozav::test
