#pragma once

#include "export/ExportTarget.h"
#include "platform/PromptsPort.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace zuzozav {

class CZuzozavDlg;

/// The catalogue's questions and displays, answered with Qt dialogs on the main dialog.
class QtPrompts final : public PromptsPort {
public:
    /// The status field is repainted at most this often while the run holds the thread.
    static constexpr int kStatusRepaintMs = 50;

    /// Waits ms milliseconds; the default keeps the window painted and takes no input.
    using PauseHandler = std::function<void(std::uint32_t ms)>;
    /// Has the desktop open a file; the default is QDesktopServices.
    using ShellOpener = std::function<void(const QString& path)>;

    explicit QtPrompts(CZuzozavDlg& dialog);
    ~QtPrompts() override;
    QtPrompts(const QtPrompts&) = delete;
    QtPrompts& operator=(const QtPrompts&) = delete;

    MessageBoxAnswer messageBox(const std::string& text, const std::string& caption,
                                MessageBoxKind kind) override;
    bool runSettingsDialog(MediaSettings& settings) override;
    std::optional<std::string> askExportPath(const std::string& proposedName,
                                             const std::string& initialFolder) override;
    /// The export's Save-As dialog with its "Save as type" choice, type selected at first.
    /// (askExportPath opens it on text and keeps only the path: the desktop program's exports
    /// come here, through the session's target asker.)
    std::optional<ExportTarget> askExportTarget(const std::string& proposedName,
                                                const std::string& initialFolder,
                                                ExportFormat type);
    void showStatus(const std::string& text) override;
    void setExportEnabled(bool enabled) override;
    void setControlsEnabled(bool enabled) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void bringToForeground() override;
    void openWithShell(const std::string& path) override;
    void sleep(std::uint32_t ms) override;
    void reportUnreadable(const std::string& path, int error) override;

    void setPauseHandler(PauseHandler handler) { m_pause = std::move(handler); }
    void setShellOpener(ShellOpener opener) { m_openFile = std::move(opener); }
    /// How many wait cursors are begun and not yet ended.
    int waitCursorDepth() const { return m_nWaitCursors; }

    /// A wait that keeps the windows painted but lets no user input in.
    static void PaintedWait(std::uint32_t ms);

private:
    /// The window that owns a prompt: the modal dialog on screen, else the main dialog.
    QWidget* owner() const;
    /// Runs a modal dialog with the arrow cursor, whatever waits are in progress.
    int runModal(const std::function<int()>& exec);

    CZuzozavDlg& m_dialog;
    QElapsedTimer m_sinceRepaint;
    int m_nWaitCursors = 0;
    PauseHandler m_pause;
    ShellOpener m_openFile;
};

} // namespace zuzozav
