#pragma once

#include "platform/PosixLocaleText.h"
#include "session/CatalogueSession.h"
#include "ui/LibraryExportHook.h"
#include "ui/QtPrompts.h"
#include "ui/SortWorker.h"
#include "ui/StoppableFileSystem.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMimeData;
class QPushButton;
class QDropEvent;

namespace zuzozav {

class FindWindow;
class SettingsStore;

/// The program's main window: files and folders are dropped on it, it shows one line of
/// status and carries the commands Exit, Help, About, View Log, Export, Options and Find. It owns
/// the catalogue session of the program run and the worker that sorts a listing.
///
/// The window never hangs: while a run walks (on this thread), it handles its events between
/// entries and while it waits for the file system (the run's stop polls, see PollWindow); the
/// sort and the library's work run on threads of their own. While any of them works, the
/// commands but Exit and Help are locked and drops refused; Escape, Exit and closing the
/// window ask "Stop cataloguing?", and Yes stops the work (a close then ends the program).
class CZuzozavDlg : public QDialog {
    Q_OBJECT
public:
    /// Control ids of the dialog template, also the controls' object names' suffixes.
    enum ControlId : int {
        IDC_STATUS = 1006,
        IDC_EXIT = 1013,
        ID_HELP = 57670,
        ID_VIEW_LOG = 57671,
        ID_EXPORT = 57672,
        ID_OPTIONS = 57673,
        ID_ABOUT = 57674,
        ID_FIND = 57675,
    };
    /// The help context of this dialog: 0x20000 plus its template number, 102.
    static constexpr quint32 kHelpContext = 0x20066;
    /// The WinHelp command that carries a context number.
    static constexpr unsigned HELP_CONTEXT = 1;

    /// store: the settings store to use, or null for the user's own (DefaultPath()).
    explicit CZuzozavDlg(SettingsStore* store = nullptr, QWidget* parent = nullptr);
    ~CZuzozavDlg() override;

    CatalogueSession& session() { return m_session; }
    /// The Find window, once Find has opened it; else null.
    FindWindow* findWindow() const { return m_findWindow; }
    QtPrompts& prompts() { return m_prompts; }
    SortWorker& sortWorker() { return m_sortWorker; }

    /// Enables or disables Export, Options, View Log and About and the About item of the
    /// window menu, then repaints at once. Help is not touched, and neither is Exit: while the
    /// commands are locked, Exit (as closing) asks whether to stop the work.
    void EnableControls(bool enable);
    void SetExportEnabled(bool enabled);
    /// Shows text in the status field; repaintNow paints it before returning.
    void ShowStatus(const QString& text, bool repaintNow);
    /// Raises and activates the window and repaints it.
    void BringToForeground();

    /// Hands the paths of a drop to the catalogue run, which starts as soon as control is
    /// back in the event loop. False (nothing happens) while drops are not accepted: during
    /// the sort, or while a run, an export or one of the dialogs is on screen.
    bool AcceptDroppedPaths(std::vector<std::string> paths);
    /// A drop of data: its file list goes to AcceptDroppedPaths; other data does nothing.
    bool OnOleDrop(const QMimeData* mimeData);
    /// True while drops would be handed to the catalogue run.
    bool CanAcceptDrop();
    /// True while a catalogue run, an export or the library add that follows it is in
    /// progress or pending.
    bool isRunActive() const {
        return m_nRunDepth > 0 || m_bDropPending || m_libraryHook.isAdding();
    }
    /// True while the work under way can be stopped: a run walks, its records are sorted, an
    /// export is written or the library add runs.
    bool canStop() { return m_session.state().m_stop.active() || m_libraryHook.isAdding(); }

    /// Help with a context number (command HELP_CONTEXT) or, for any other command, context
    /// 0; when the help file has no such context, its default topic. The help file is the
    /// one beside the executable, or an installed program's in ../share/zuzozav/
    /// (HelpFilePath()).
    void WinHelp(quint32 helpData, unsigned command);

    /// Escape: ends the dialog after the unsaved-data question (as Exit and the close box
    /// do); while the work under way can be stopped, asks whether to stop it instead.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class RunScope;

    void CreateControls();
    void LayOutControls();
    void ConnectCommands();
    QPushButton* AddButton(ControlId id, unsigned textId);

    /// The unsaved-data question: true when the dialog may end.
    bool OnClose();
    void OnExit();
    void OnHelp();
    void OnViewLog();
    void OnExport();
    void OnOptions();
    void OnAbout();
    /// Opens (or brings up) the Find window on the library.
    void OnFind();
    void OnSortComplete();
    void RunDrop(const std::vector<std::string>& paths);
    /// After a run, a sort, an export or the library add, once nothing works any more: the
    /// add's outcome told, the unread parts counted, the commands unlocked, and the window
    /// closed when the user stopped the work to close it.
    void AtRest();
    /// At rest after a run, a sort or an export: when the last drop left parts unread, the
    /// status field says how many, in place of the text it would rest on.
    void ShowUnreadableCount();
    /// "Stop cataloguing?": on Yes, the work under way is told to stop, and with close the
    /// window closes once it has.
    void AskStop(bool close);
    /// What the run's stop calls while the run holds this thread: the window's events are
    /// handled (at most every RunStop::kPollPeriod), the commands locked meanwhile.
    void PollWindow();
    /// The commands locked while work runs on this thread, and unlocked at rest.
    void LockCommands();
    void UnlockCommands();
    void OnLibraryStatus(const std::string& text);
    void OnLibraryDone(LibraryExportHook::Outcome outcome, const std::string& message);

    /// Chooses the effect a drag shows: copy, or link for a source that cannot copy, never
    /// move (a source told "moved" may delete its files). False when neither is offered.
    static bool ShowCopyEffect(QDropEvent* event);

    std::unique_ptr<SettingsStore> m_ownedStore;
    SettingsStore& m_store;
    /// What the run reads through; kept beyond the dialog when a walk it stopped may still
    /// have threads in it (StoppableFileSystem::KeepWhileAbandonedWalksRun).
    std::unique_ptr<StoppableFileSystem> m_fileSystem;
    PosixLocaleText m_locale;
    QtPrompts m_prompts;
    CatalogueSession m_session;
    SortWorker m_sortWorker;
    LibraryExportHook m_libraryHook;

    QGroupBox* m_groupBox = nullptr;
    QLabel* m_dropHint = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_statusField = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_viewLogButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_optionsButton = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QPushButton* m_findButton = nullptr;
    FindWindow* m_findWindow = nullptr; ///< made at the first Find, kept while the dialog lives
    QAction* m_aboutAction = nullptr;

    bool m_bCloseConfirmed = false; ///< the close question was answered Yes
    bool m_bDropPending = false;
    int m_nRunDepth = 0;
    std::string m_unreadableStatus; ///< the text ShowUnreadableCount showed last
    bool m_bControlsEnabled = true;
    bool m_bLockedForWork = false;  ///< LockCommands locked them
    bool m_bAskingStop = false;     ///< "Stop cataloguing?" is on screen
    bool m_bCloseAfterStop = false; ///< Yes to it came from a close
    bool m_bSortCompleted = false;  ///< the sort ended while the question was on screen
    bool m_bPolling = false;
    QElapsedTimer m_sincePoll;
    std::string m_libraryStatus; ///< what the library add shows while it runs
    std::optional<std::pair<LibraryExportHook::Outcome, std::string>> m_libraryOutcome;
};

} // namespace zuzozav
