#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuzozav {

class MediaSettings;

/// Buttons and icon of a message box.
enum class MessageBoxKind {
    YesNoQuestion, ///< Yes and No, question icon
    OkInformation, ///< OK, information icon
    OkExclamation, ///< OK, exclamation icon
    OkStop,        ///< OK, stop icon
    OkPlain,       ///< OK, no icon
};

/// The button that closed a message box.
enum class MessageBoxAnswer { Ok, Yes, No };

/// Everything the catalogue asks of, or shows to, the user.
///
/// The desktop program answers through dialogs, the command-line front end from its
/// options, and tests from a script, so a whole run can be driven without a window.
class PromptsPort {
public:
    virtual ~PromptsPort() = default;

    /// A modal message box; returns the button pressed.
    virtual MessageBoxAnswer messageBox(const std::string& text, const std::string& caption,
                                        MessageBoxKind kind) = 0;

    /// The Settings dialog, modal, over settings: true for OK (the dialog has then
    /// saved its values with MediaSettings::SaveSettings), false for Cancel.
    virtual bool runSettingsDialog(MediaSettings& settings) = 0;

    /// The export Save-As dialog: proposedName (without folder or extension) in
    /// initialFolder (may be empty). Returns the chosen full path, or nothing on cancel.
    /// The path "-" stands for standard output.
    virtual std::optional<std::string> askExportPath(const std::string& proposedName,
                                                     const std::string& initialFolder) = 0;

    /// The status text changed. Called for every catalogued entry: throttle the display.
    virtual void showStatus(const std::string& text) = 0;

    /// The Export command became available or unavailable.
    virtual void setExportEnabled(bool enabled) = 0;

    /// The commands and drops were locked (false) or unlocked (true) around the sort.
    virtual void setControlsEnabled(bool enabled) = 0;

    /// Begins and ends the busy cursor; calls nest.
    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;

    /// Brings the main window to the front and repaints it.
    virtual void bringToForeground() = 0;

    /// Has the desktop open the file with its default application.
    virtual void openWithShell(const std::string& path) = 0;

    /// Waits ms milliseconds on the calling thread (a pause the user is meant to see).
    virtual void sleep(std::uint32_t ms) = 0;

    /// The walk could not list the folder at path, or describe the entry at path, for the
    /// reason error (an errno value, or a WalkError: see UnreadableReason for its text);
    /// the folder's entries or the entry are left out of the catalogue. Called in the
    /// order of the walk. The desktop program keeps them in the processing log's list of
    /// unreadable parts, for View Log.
    virtual void reportUnreadable(const std::string& path, int error) {
        (void)path;
        (void)error;
    }
};

} // namespace zuzozav
