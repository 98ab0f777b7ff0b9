/*
 * Answers the catalogue's prompts and displays with Qt widgets on the main dialog: message boxes,
 * the settings dialog, the export Save-As dialog, status text, enabled controls and wait cursors.
 * Every modal dialog goes through runModal, which takes the counted wait cursors off while it is
 * open and puts them back afterwards. Each dialog is owned by the modal widget on screen, if there
 * is one. The pause and shell opener can be replaced through handlers; without them, a painted
 * wait and QDesktopServices are used.
 */
#include "ui/QtPrompts.h"

#include "ui/CMyFileDialog.h"
#include "ui/CSettingsDlg.h"
#include "ui/CZuzozavDlg.h"
#include "ui/FileNameText.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace zuzozav {
namespace {

// Yes/No questions get the question icon; OkPlain gets no icon.
QMessageBox::Icon IconOf(MessageBoxKind kind) {
    switch (kind) {
    case MessageBoxKind::YesNoQuestion:
        return QMessageBox::Question;
    case MessageBoxKind::OkInformation:
        return QMessageBox::Information;
    case MessageBoxKind::OkExclamation:
        return QMessageBox::Warning;
    case MessageBoxKind::OkStop:
        return QMessageBox::Critical;
    case MessageBoxKind::OkPlain:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QtPrompts::QtPrompts(CZuzozavDlg& dialog) : m_dialog(dialog) {}

// Ends each wait cursor still begun, so that Qt's override stack does not keep cursors that this
// object pushed.
QtPrompts::~QtPrompts() {
    while (m_nWaitCursors > 0) {
        endWaitCursor();
    }
}

// Parents a prompt to the dialog in front, so a prompt raised from the settings dialog stays above
// it.
QWidget* QtPrompts::owner() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : &m_dialog;
}

// Qt override cursors stack: each counted wait cursor is popped once before the dialog and pushed
// again after it, so the depth afterwards is what it was before.
int QtPrompts::runModal(const std::function<int()>& exec) {
    // A wait cursor over a question would tell the user not to answer it.
    for (int i = 0; i < m_nWaitCursors; ++i) {
        QApplication::restoreOverrideCursor();
    }
    const int result = exec();
    for (int i = 0; i < m_nWaitCursors; ++i) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return result;
}

MessageBoxAnswer QtPrompts::messageBox(const std::string& text, const std::string& caption,
                                       MessageBoxKind kind) {
    const bool question = kind == MessageBoxKind::YesNoQuestion;
    QMessageBox box(IconOf(kind), QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner());
    if (question) {
        // Yes is the default button, as the first button of such a box; Escape means No.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    const int pressed = runModal([&box] { return box.exec(); });
    // A box that is not a question always answers Ok, whichever way it was closed.
    if (!question) {
        return MessageBoxAnswer::Ok;
    }
    return pressed == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

bool QtPrompts::runSettingsDialog(MediaSettings& settings) {
    CSettingsDlg dialog(settings, owner());
    return runModal([&dialog] { return dialog.exec(); }) == QDialog::Accepted;
}

// Opens the dialog on the text type and keeps only the path, dropping the type the user may have
// picked.
std::optional<std::string> QtPrompts::askExportPath(const std::string& proposedName,
                                                    const std::string& initialFolder) {
    const auto target = askExportTarget(proposedName, initialFolder, ExportFormat::Text);
    if (!target) {
        return std::nullopt;
    }
    return target->path;
}

std::optional<ExportTarget> QtPrompts::askExportTarget(const std::string& proposedName,
                                                       const std::string& initialFolder,
                                                       ExportFormat type) {
    CMyFileDialog dialog(QString::fromLocal8Bit(proposedName), FileNameText(initialFolder),
                         owner());
    dialog.selectType(type);
    if (runModal([&dialog] { return dialog.exec(); }) != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString path = dialog.selectedPath();
    // An accepted dialog with no path counts as cancelled.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // encodeName turns the path into the local 8-bit file-name bytes that the rest of the program
    // uses.
    return ExportTarget{QFile::encodeName(path).toStdString(), dialog.selectedType()};
}

void QtPrompts::showStatus(const std::string& text) {
    // Called for every catalogued entry: the text is always taken, the field repainted only
    // when the last repaint is at least kStatusRepaintMs old.
    const bool repaintNow =
        !m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= kStatusRepaintMs;
    // With kStatusRepaintMs = 50 and calls at 0, 20 and 60 ms, the first call repaints (the timer
    // is not yet started), the second only stores the text, and the third repaints and restarts
    // the timer.
    if (repaintNow) {
        m_sinceRepaint.start();
    }
    m_dialog.ShowStatus(QString::fromLocal8Bit(text), repaintNow);
}

void QtPrompts::setExportEnabled(bool enabled) {
    m_dialog.SetExportEnabled(enabled);
}

void QtPrompts::setControlsEnabled(bool enabled) {
    m_dialog.EnableControls(enabled);
}

void QtPrompts::beginWaitCursor() {
    ++m_nWaitCursors;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

// An end without a matching begin is ignored, so the Qt stack never loses a cursor this object did
// not push.
void QtPrompts::endWaitCursor() {
    if (m_nWaitCursors > 0) {
        --m_nWaitCursors;
        QApplication::restoreOverrideCursor();
    }
}

void QtPrompts::bringToForeground() {
    m_dialog.BringToForeground();
}

void QtPrompts::openWithShell(const std::string& path) {
    const QString file = FileNameText(path);
    // A handler, when set, takes the place of the desktop service entirely.
    if (m_openFile) {
        m_openFile(file);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void QtPrompts::sleep(std::uint32_t ms) {
    if (m_pause) {
        m_pause(ms);
        return;
    }
    PaintedWait(ms);
}

void QtPrompts::reportUnreadable(const std::string& path, int error) {
    m_dialog.session().log().AddUnreadable(path, error);
}

void QtPrompts::PaintedWait(std::uint32_t ms) {
    const QDeadlineTimer deadline(static_cast<qint64>(ms));
    // Each round sleeps at most 10 ms, so a wait of 25 ms sleeps 10, 10, then 5, and events are
    // handled between the sleeps.
    while (!deadline.hasExpired()) {
        // Paint and timer events only: clicks and keys stay queued until the wait is over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const qint64 left = deadline.remainingTime();
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(left, 0, 10)));
    }
}

} // namespace zuzozav
