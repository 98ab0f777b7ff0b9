#include "ui/CZuzozavApp.h"

#include "app/StringTable.h"
#include "ui/CZuzozavDlg.h"
#include "ui/ProgramIcon.h"
#include "ui/StringTableText.h"
#include "ui/WindowScreenFit.h"
#include "ui/help/HelpViewer.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <unistd.h>

namespace zuzozav {

CZuzozavApp::CZuzozavApp(std::vector<std::string> args, std::string lockPath)
    : m_args(std::move(args)), m_instanceLock(std::move(lockPath)) {}

int CZuzozavApp::InitInstance() {
    // Every window, the first message box included, opens wholly on its screen.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        WindowScreenFit::InstallOn(*application);
    }
    // A lock that cannot be taken for another reason than a running instance (no usable
    // folder, no permission) makes no check possible: the program goes on as the first.
    if (m_instanceLock.TryLock() == InstanceLock::Result::HeldElsewhere) {
        ShowAlreadyRunning();
        return 0;
    }
    m_strHelpFilePath = HelpFilePath();
    QApplication::setWindowIcon(ProgramIcon());

    CZuzozavDlg dialog;
    std::vector<std::string> paths;
    for (const std::string& argument : m_args) {
        if (!argument.empty()) {
            paths.push_back(AbsolutePath(argument));
        }
    }
    if (!paths.empty()) {
        dialog.AcceptDroppedPaths(std::move(paths));
    }
    dialog.exec();
    return 0;
}

void CZuzozavApp::ShowAlreadyRunning() {
    QMessageBox box(QMessageBox::Warning, StringTableText(IDS_APP_TITLE),
                    StringTableText(IDS_ALREADY_RUNNING), QMessageBox::Ok);
    box.exec();
}

std::string CZuzozavApp::AbsolutePath(const std::string& argument) {
    if (argument.front() == '/') {
        return argument;
    }
    std::string folder(4096, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            return argument;
        }
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return folder == "/" ? folder + argument : folder + "/" + argument;
}

} // namespace zuzozav
