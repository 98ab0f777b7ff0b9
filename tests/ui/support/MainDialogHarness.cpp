/*
 * Builds the main dialog on a settings store seeded in its own temporary folder. It puts the gated
 * clock into the sort worker, and records export pauses and shell open requests in lists instead
 * of carrying them out. The dialog is made after the store, clock and lists exist; the destructor
 * opens the gate and then destroys the dialog first. Files and folders it makes get a fixed access
 * and modification time, so listings compare the same on every run. Drops arrive as synchronous
 * enter, move and drop events at the dialog's centre.
 */
#include "support/MainDialogHarness.h"

#include "app/SettingsStore.h"
#include "ui/CZuzozavDlg.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <fcntl.h>
#include <sys/stat.h>

namespace maintest {
namespace {

constexpr time_t kFixtureTime = 1709647629; // 2024-03-05 14:07:09 UTC

} // namespace

MainDialogHarness::MainDialogHarness(const QString& storeText) {
    const QString storePath = m_storeFolder.filePath(QStringLiteral("zuzozav.INI"));
    if (!storeText.isEmpty()) {
        QFile file(storePath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(storeText.toUtf8());
        }
    }
    // QFile::encodeName gives the path in the file system's byte encoding, which SettingsStore
    // takes as std::string.
    m_store = std::make_unique<zuzozav::SettingsStore>(QFile::encodeName(storePath).toStdString());
    m_dialog = std::make_unique<zuzozav::CZuzozavDlg>(m_store.get());
    m_dialog->sortWorker().setClock(m_clock);
    // These callbacks keep this. m_dialog is the last member, so it is destroyed before the lists
    // they write.
    m_dialog->prompts().setPauseHandler([this](std::uint32_t ms) { m_pauses.push_back(ms); });
    m_dialog->prompts().setShellOpener([this](const QString& file) { m_opened.append(file); });
}

MainDialogHarness::~MainDialogHarness() {
    m_clock.open(); // a worker held at the gate would keep the dialog from ending
    m_dialog.reset();
}

QPushButton* MainDialogHarness::button(const char* name) const {
    return m_dialog->findChild<QPushButton*>(QLatin1String(name));
}

QLabel* MainDialogHarness::statusField() const {
    return m_dialog->findChild<QLabel*>(QStringLiteral("statusField"));
}

QString MainDialogHarness::status() const {
    return statusField()->text();
}

void MainDialogHarness::makeFolder(const QString& relative) {
    QDir().mkpath(path(relative));
    // Touching after mkpath also sets the time on a folder that already existed.
    touch(path(relative));
}

void MainDialogHarness::makeFile(const QString& relative, int size) {
    QFile file(path(relative));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(size, 'x'));
    }
    // The file is closed before touch, so no buffered write can change the modification time
    // afterwards.
    file.close();
    touch(path(relative));
}

void MainDialogHarness::touch(const QString& path) {
    const struct timespec times[2] = {{kFixtureTime, 0}, {kFixtureTime, 0}};
    // AT_SYMLINK_NOFOLLOW sets the time on a link itself, not on its target.
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

DropOutcome MainDialogHarness::drop(const QMimeData& data, Qt::DropActions offered) {
    DropOutcome outcome;
    const QPoint at = m_dialog->rect().center();
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &enter);
    // Read right after sendEvent, because the dialog's handler decides acceptance and action while
    // the call runs.
    outcome.enterAccepted = enter.isAccepted();
    outcome.enterAction = enter.dropAction();
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &drop);
    outcome.dropAccepted = drop.isAccepted();
    outcome.dropAction = drop.dropAction();
    return outcome;
}

DropOutcome MainDialogHarness::dropFiles(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& file : paths) {
        urls.append(QUrl::fromLocalFile(file));
    }
    QMimeData data;
    data.setUrls(urls);
    return drop(data);
}

QByteArray MainDialogHarness::ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace maintest
