#include "ui/CZuzozavDlg.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "app/TextFormat.h"
#include "library/CatalogueLibrary.h"
#include "ui/CAboutDlg.h"
#include "ui/COptionsDlg.h"
#include "ui/CViewLogDlg.h"
#include "ui/DialogUnits.h"
#include "ui/DropPaths.h"
#include "ui/FindWindow.h"
#include "ui/HelpRoutes.h"
#include "ui/ProgramIcon.h"
#include "ui/StringTableText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <cstdint>

namespace zuzozav {
namespace {

// Texts of the dialog's controls.
enum : unsigned {
    IDS_EXIT_BUTTON = 41000,
    IDS_HELP_BUTTON = 41001,
    IDS_DROP_HINT = 41002,
    IDS_VIEW_LOG_BUTTON = 41003,
    IDS_EXPORT_BUTTON = 41004,
    IDS_OPTIONS_BUTTON = 41005,
    IDS_ABOUT_BUTTON = 41006,
    IDS_FIND_BUTTON = 41007,
    IDS_STOP_QUESTION = 41010,
    IDS_STOPPING = 41011,
    IDS_CLOSING_AFTER_LIBRARY = 41013,
};

std::string StdText(unsigned id) {
    return std::string(LoadString(id));
}

} // namespace

/// Marks a catalogue run, an export or one of the dialogs in progress, so that no drop,
/// close or second command starts inside it.
class CZuzozavDlg::RunScope {
public:
    explicit RunScope(CZuzozavDlg& dialog) : m_dialog(dialog) { ++m_dialog.m_nRunDepth; }
    ~RunScope() { --m_dialog.m_nRunDepth; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    CZuzozavDlg& m_dialog;
};

CZuzozavDlg::CZuzozavDlg(SettingsStore* store, QWidget* parent)
    : QDialog(parent),
      m_ownedStore(store == nullptr ? std::make_unique<SettingsStore>(SettingsStore::DefaultPath())
                                    : nullptr),
      m_store(store == nullptr ? *m_ownedStore : *store),
      m_fileSystem(std::make_unique<StoppableFileSystem>(StoppableFileSystem::ProcessFileSystem())),
      m_prompts(*this), m_session(m_store, m_prompts, *m_fileSystem, m_locale),
      m_sortWorker(m_session),
      m_libraryHook([this](const std::string& text) { OnLibraryStatus(text); },
                    [this](LibraryExportHook::Outcome outcome, const std::string& message) {
                        OnLibraryDone(outcome, message);
                    }) {
    setWindowTitle(StringTableText(IDS_WINDOW_TITLE));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    CreateControls();
    LayOutControls();
    ConnectCommands();

    m_store.setWriteFailureHandler([this](const std::string& message) {
        m_prompts.messageBox(message, StdText(IDS_APP_TITLE), MessageBoxKind::OkExclamation);
    });
    m_session.setSortStarter([this] { m_sortWorker.StartSort(); });
    m_session.setExportTargetAsker([this](const std::string& proposedName,
                                          const std::string& initialFolder, ExportFormat type) {
        return m_prompts.askExportTarget(proposedName, initialFolder, type);
    });
    // Set for every run: whether the catalogue goes into the library is read when it is
    // exported, so a change in Options counts from the next export on.
    m_session.setWrittenHook(
        [this](const CatalogueContext& context) { m_libraryHook.addExported(context); });
    m_session.setDropStartedHook(
        [this](const std::vector<std::string>& paths) { m_libraryHook.noteDrop(paths); });
    m_session.setDropStoppedHook([this] { m_libraryHook.forgetDrop(); });
    m_fileSystem->setStop(&m_session.state().m_stop);
    m_session.state().m_stop.setPoll([this] { PollWindow(); });
    m_session.state().ClearState();
    m_exitButton->setFocus();
}

CZuzozavDlg::~CZuzozavDlg() {
    // The store may outlive the dialog; its handler must not call into a dialog that is gone.
    m_store.setWriteFailureHandler({});
    m_fileSystem->setStop(nullptr);
    StoppableFileSystem::KeepWhileAbandonedWalksRun(std::move(m_fileSystem));
}

QPushButton* CZuzozavDlg::AddButton(ControlId id, unsigned textId) {
    auto* button = new QPushButton(StringTableText(textId), this);
    button->setProperty("controlId", static_cast<int>(id));
    return button;
}

void CZuzozavDlg::CreateControls() {
    // Created in the tab order of the template's rows.
    m_exitButton = AddButton(IDC_EXIT, IDS_EXIT_BUTTON);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->setDefault(true);
    m_helpButton = AddButton(ID_HELP, IDS_HELP_BUTTON);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));

    m_dropHint = new QLabel(StringTableText(IDS_DROP_HINT), this);
    m_dropHint->setObjectName(QStringLiteral("dropHint"));
    m_dropHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_dropHint->setWordWrap(true);

    m_statusField = new QLabel(QString::fromLocal8Bit(m_session.state().m_strStatus), this);
    m_statusField->setObjectName(QStringLiteral("statusField"));
    m_statusField->setProperty("controlId", static_cast<int>(IDC_STATUS));
    m_statusField->setAlignment(Qt::AlignCenter);
    m_statusField->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A fixed-pitch font, so that the changing texts do not shift.
    m_statusField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_viewLogButton = AddButton(ID_VIEW_LOG, IDS_VIEW_LOG_BUTTON);
    m_viewLogButton->setObjectName(QStringLiteral("viewLogButton"));
    m_exportButton = AddButton(ID_EXPORT, IDS_EXPORT_BUTTON);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_optionsButton = AddButton(ID_OPTIONS, IDS_OPTIONS_BUTTON);
    m_optionsButton->setObjectName(QStringLiteral("optionsButton"));
    m_aboutButton = AddButton(ID_ABOUT, IDS_ABOUT_BUTTON);
    m_aboutButton->setObjectName(QStringLiteral("aboutButton"));
    m_findButton = AddButton(ID_FIND, IDS_FIND_BUTTON);
    m_findButton->setObjectName(QStringLiteral("findButton"));

    m_groupBox = new QGroupBox(this);
    m_groupBox->setObjectName(QStringLiteral("dropFrame"));
    m_groupBox->lower(); // behind the hint and the icon it frames
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("programIcon"));

    setTabOrder(m_exitButton, m_helpButton);
    setTabOrder(m_helpButton, m_viewLogButton);
    setTabOrder(m_viewLogButton, m_exportButton);
    setTabOrder(m_exportButton, m_optionsButton);
    setTabOrder(m_optionsButton, m_aboutButton);
    setTabOrder(m_aboutButton, m_findButton);

    // Linux window managers have no per-window system menu for a program to extend: the
    // About item is offered on the dialog's context menu instead.
    m_aboutAction = new QAction(StringTableText(IDS_ABOUTBOX), this);
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    addAction(m_aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CZuzozavDlg::LayOutControls() {
    // Positions and sizes of the template, in dialog units of the dialog's font.
    const DialogUnits du(font());
    // Find came later: it goes below the column of buttons, which keeps its places, and
    // the dialog grows by one button row for it.
    setFixedSize(du.size(244, 137));
    m_exitButton->setGeometry(du.rect(187, 7, 50, 14));
    m_helpButton->setGeometry(du.rect(187, 25, 50, 14));
    m_dropHint->setGeometry(du.rect(27, 39, 133, 20));
    m_statusField->setGeometry(du.rect(7, 98, 172, 14));
    m_viewLogButton->setGeometry(du.rect(187, 61, 50, 14));
    m_exportButton->setGeometry(du.rect(187, 79, 50, 14));
    m_optionsButton->setGeometry(du.rect(187, 97, 50, 14));
    m_aboutButton->setGeometry(du.rect(187, 43, 50, 14));
    m_findButton->setGeometry(du.rect(187, 115, 50, 14));
    m_groupBox->setGeometry(du.rect(7, 3, 172, 88));
    // An icon control shows the icon at its own size, 32 x 32, whatever the template says.
    constexpr int kIconPixels = 32;
    m_icon->setGeometry(QRect(du.rect(15, 62, 20, 20).topLeft(), QSize(kIconPixels, kIconPixels)));
    m_icon->setPixmap(ProgramIcon().pixmap(kIconPixels, kIconPixels));
}

void CZuzozavDlg::ConnectCommands() {
    connect(m_exitButton, &QPushButton::clicked, this, &CZuzozavDlg::OnExit);
    connect(m_helpButton, &QPushButton::clicked, this, &CZuzozavDlg::OnHelp);
    connect(m_viewLogButton, &QPushButton::clicked, this, &CZuzozavDlg::OnViewLog);
    connect(m_exportButton, &QPushButton::clicked, this, &CZuzozavDlg::OnExport);
    connect(m_optionsButton, &QPushButton::clicked, this, &CZuzozavDlg::OnOptions);
    connect(m_aboutButton, &QPushButton::clicked, this, &CZuzozavDlg::OnAbout);
    connect(m_aboutAction, &QAction::triggered, this, &CZuzozavDlg::OnAbout);
    connect(m_findButton, &QPushButton::clicked, this, &CZuzozavDlg::OnFind);
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, &CZuzozavDlg::OnFind);
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, &CZuzozavDlg::OnHelp);
    connect(&m_sortWorker, &SortWorker::sortCompleted, this, &CZuzozavDlg::OnSortComplete);
}

void CZuzozavDlg::EnableControls(bool enable) {
    m_bControlsEnabled = enable;
    m_exportButton->setEnabled(enable && m_session.state().m_bExportEnabled);
    m_optionsButton->setEnabled(enable);
    m_viewLogButton->setEnabled(enable);
    m_aboutButton->setEnabled(enable);
    m_aboutAction->setEnabled(enable);
    repaint();
}

void CZuzozavDlg::SetExportEnabled(bool enabled) {
    m_exportButton->setEnabled(enabled && m_bControlsEnabled);
}

void CZuzozavDlg::LockCommands() {
    if (m_bControlsEnabled) {
        m_bLockedForWork = true;
        EnableControls(false);
    }
}

void CZuzozavDlg::UnlockCommands() {
    if (m_bLockedForWork) {
        m_bLockedForWork = false;
        EnableControls(true);
    }
}

void CZuzozavDlg::ShowStatus(const QString& text, bool repaintNow) {
    m_statusField->setText(text);
    if (!repaintNow || !m_statusField->isVisible()) {
        return;
    }
    m_statusField->repaint();
    if (m_nRunDepth == 0) {
        return;
    }
    if (m_session.state().m_stop.active()) {
        PollWindow();
    } else {
        // The run holds the thread and cannot be stopped here: let the window system's
        // paint requests through (other windows moved over this one), never clicks, keys
        // or a close.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void CZuzozavDlg::PollWindow() {
    if (m_bPolling ||
        (m_sincePoll.isValid() && m_sincePoll.elapsed() < RunStop::kPollPeriod.count())) {
        return;
    }
    m_sincePoll.start();
    LockCommands();
    // Every event, keys and clicks included: the commands are locked and drops refused, so
    // what gets through is Escape, Exit, a close, Help, Find, and the window's painting.
    m_bPolling = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_bPolling = false;
}

void CZuzozavDlg::BringToForeground() {
    if (isVisible()) {
        raise();
        activateWindow();
        repaint();
    }
}

bool CZuzozavDlg::CanAcceptDrop() {
    const QWidget* modal = QApplication::activeModalWidget();
    return m_session.state().m_bAcceptingDrops == 1 && m_session.state().m_bBusy == 0 &&
           !isRunActive() && !m_sortWorker.isRunning() && (modal == nullptr || modal == this);
}

bool CZuzozavDlg::AcceptDroppedPaths(std::vector<std::string> paths) {
    if (paths.empty() || !CanAcceptDrop()) {
        return false;
    }
    // The run asks questions in dialogs of its own; it starts once the drag source has been
    // told the outcome of the drop, so that no file manager waits on our questions.
    m_bDropPending = true;
    QTimer::singleShot(0, this, [this, queued = std::move(paths)] { RunDrop(queued); });
    return true;
}

void CZuzozavDlg::RunDrop(const std::vector<std::string>& paths) {
    m_bDropPending = false;
    LockCommands(); // while the run works, which now and then lets the window's events in
    {
        const RunScope run(*this);
        m_session.ProcessDrop(paths);
    }
    AtRest();
}

void CZuzozavDlg::AtRest() {
    if (m_nRunDepth > 0 || m_bDropPending || m_sortWorker.isRunning() || m_bAskingStop) {
        return; // the work goes on, and comes here when it is done
    }
    CatalogueState& state = m_session.state();
    if (m_libraryHook.isAdding()) {
        LockCommands();
        if (!m_libraryHook.stopping()) {
            state.SetStatusText(m_libraryStatus);
        }
        return;
    }
    if (m_libraryOutcome) {
        const auto [outcome, message] = *m_libraryOutcome;
        m_libraryOutcome.reset();
        if (outcome == LibraryExportHook::Outcome::Failed) {
            m_prompts.messageBox(message, StdText(IDS_APP_TITLE), MessageBoxKind::OkExclamation);
        }
        state.SetStatusText(
            StdText(outcome == LibraryExportHook::Outcome::Stopped ? IDS_STOPPED : IDS_IDLE));
    }
    ShowUnreadableCount();
    UnlockCommands();
    if (m_bCloseAfterStop) {
        // Yes to "Stop cataloguing?" on a close: the program ends at once, asking nothing.
        m_bCloseAfterStop = false;
        QDialog::reject();
    }
}

void CZuzozavDlg::OnLibraryStatus(const std::string& text) {
    m_libraryStatus = text;
    if (m_nRunDepth == 0 && !m_libraryHook.stopping()) {
        m_session.state().SetStatusText(text);
    }
}

void CZuzozavDlg::OnLibraryDone(LibraryExportHook::Outcome outcome, const std::string& message) {
    m_libraryOutcome.emplace(outcome, message);
    AtRest();
}

void CZuzozavDlg::ShowUnreadableCount() {
    CatalogueState& state = m_session.state();
    if (state.m_bBusy != 0 || state.m_strStatus == LoadString(IDS_STOPPED)) {
        return; // the sort is still to come, or the drop was undone and says so
    }
    const std::size_t count = m_session.log().unreadable().size();
    if (count > 0) {
        m_unreadableStatus =
            FormatText(LoadString(IDS_UNREADABLE_STATUS), {static_cast<std::uint64_t>(count)});
        state.SetStatusText(m_unreadableStatus);
    } else if (!m_unreadableStatus.empty() && state.m_strStatus == m_unreadableStatus) {
        // A drop given up at the Settings dialog emptied the list and the catalogue but left
        // the status as it was: the count it shows is no longer true.
        state.SetStatusText(StdText(IDS_IDLE));
    }
}

bool CZuzozavDlg::OnOleDrop(const QMimeData* mimeData) {
    if (mimeData == nullptr) {
        return false;
    }
    auto paths = LocalFilePaths(*mimeData);
    return paths && AcceptDroppedPaths(std::move(*paths));
}

bool CZuzozavDlg::ShowCopyEffect(QDropEvent* event) {
    const Qt::DropActions offered = event->possibleActions();
    if (offered.testFlag(Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
    } else if (offered.testFlag(Qt::LinkAction)) {
        event->setDropAction(Qt::LinkAction);
    } else {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

void CZuzozavDlg::dragEnterEvent(QDragEnterEvent* event) {
    ShowCopyEffect(event);
}

void CZuzozavDlg::dragMoveEvent(QDragMoveEvent* event) {
    ShowCopyEffect(event);
}

void CZuzozavDlg::dropEvent(QDropEvent* event) {
    if (ShowCopyEffect(event)) {
        OnOleDrop(event->mimeData());
    }
}

bool CZuzozavDlg::OnClose() {
    if (m_session.state().m_bSaved == 1) {
        return true;
    }
    const MessageBoxAnswer answer = m_prompts.messageBox(
        StdText(IDS_EXIT_UNSAVED), StdText(IDS_WARNING), MessageBoxKind::YesNoQuestion);
    return answer != MessageBoxAnswer::No;
}

void CZuzozavDlg::closeEvent(QCloseEvent* event) {
    if (canStop()) {
        event->ignore();
        AskStop(true);
        return;
    }
    // While a run, an export or a dialog is in progress, the dialog's lists are in use.
    if (m_sortWorker.isRunning() || isRunActive()) {
        event->ignore();
        return;
    }
    {
        RunScope question(*this);
        if (!OnClose()) {
            event->ignore();
            return;
        }
    }
    // The base handling ends the dialog through reject(), which must not ask again.
    m_bCloseConfirmed = true;
    QDialog::closeEvent(event);
    m_bCloseConfirmed = false;
}

void CZuzozavDlg::reject() {
    if (canStop()) {
        AskStop(false);
        return;
    }
    if (m_sortWorker.isRunning() || isRunActive()) {
        return;
    }
    // Escape asks about unsaved data too: one key press must not lose a catalogue.
    if (!m_bCloseConfirmed) {
        RunScope question(*this);
        if (!OnClose()) {
            return;
        }
    }
    QDialog::reject();
}

void CZuzozavDlg::AskStop(bool close) {
    if (m_bAskingStop) {
        return;
    }
    CatalogueState& state = m_session.state();
    const bool pending = state.m_stop.requested() || m_libraryHook.stopping();
    if (!pending) {
        m_bAskingStop = true;
        const MessageBoxAnswer answer = m_prompts.messageBox(
            StdText(IDS_STOP_QUESTION), StdText(IDS_APP_TITLE), MessageBoxKind::YesNoQuestion);
        m_bAskingStop = false;
        if (answer == MessageBoxAnswer::Yes) {
            m_bCloseAfterStop = m_bCloseAfterStop || close;
            if (state.m_stop.active()) {
                state.m_stop.request();
            } else if (m_libraryHook.isAdding()) {
                m_libraryHook.stop();
            }
        }
    } else if (close) {
        m_bCloseAfterStop = true; // already stopping: the window closes once it has
    }
    if (m_libraryHook.stopping()) {
        // The add rolls back before anything else happens: never a half-written library.
        state.SetStatusText(StdText(m_bCloseAfterStop ? IDS_CLOSING_AFTER_LIBRARY : IDS_STOPPING));
    }
    if (m_bSortCompleted) {
        m_bSortCompleted = false; // held back while the user was asked
        OnSortComplete();
    } else {
        AtRest(); // the work may have ended while the user was asked
    }
}

void CZuzozavDlg::OnExit() {
    // Like the window's own close button, so that Exit asks the same question.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CZuzozavDlg::OnHelp() {
    WinHelp(kHelpContext, HELP_CONTEXT);
}

void CZuzozavDlg::WinHelp(quint32 helpData, unsigned command) {
    ShowContext(command == HELP_CONTEXT ? helpData : 0, this);
}

void CZuzozavDlg::OnViewLog() {
    if (isRunActive()) {
        return;
    }
    RunScope dialogShown(*this);
    const ProcessingLog& log = m_session.log();
    if (log.IsLogEmpty() && log.unreadable().empty()) {
        m_prompts.messageBox(StdText(IDS_NO_LOG), StdText(IDS_VIEW_LOG_ERROR),
                             MessageBoxKind::OkInformation);
        return;
    }
    CViewLogDlg dialog(m_session.log(), this);
    dialog.exec();
}

void CZuzozavDlg::OnExport() {
    if (isRunActive() || !m_session.state().m_bExportEnabled) {
        return;
    }
    LockCommands();
    {
        const RunScope run(*this);
        m_session.ExportCatalogue();
    }
    AtRest();
}

void CZuzozavDlg::OnOptions() {
    if (isRunActive()) {
        return;
    }
    RunScope dialogShown(*this);
    COptionsDlg dialog(m_store, this);
    dialog.exec();
}

void CZuzozavDlg::OnAbout() {
    if (isRunActive() || !m_aboutAction->isEnabled()) {
        return;
    }
    RunScope dialogShown(*this);
    CAboutDlg dialog(this);
    dialog.exec();
}

void CZuzozavDlg::OnFind() {
    if (m_findWindow == nullptr) {
        m_findWindow = new FindWindow(CatalogueLibrary::DefaultPath(), &m_store, this);
    } else {
        m_findWindow->refresh(); // catalogues exported since are listed and searched
    }
    m_findWindow->show();
    m_findWindow->raise();
    m_findWindow->activateWindow();
}

void CZuzozavDlg::OnSortComplete() {
    if (m_bAskingStop) {
        // "Stop cataloguing?" is on screen: its answer decides what the sort's end does.
        m_bSortCompleted = true;
        return;
    }
    {
        const RunScope run(*this); // the export may follow at once
        m_session.OnSortComplete();
    }
    AtRest();
}

} // namespace zuzozav
