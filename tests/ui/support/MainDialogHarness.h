#pragma once

// The main dialog on a settings store of its own in a temporary folder, with a gated clock
// for its sort worker, the export's pause and the desktop's "open" recorded instead of
// done, and the means to drop things on it as a file manager would.

#include "support/GatedClock.h"

#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuzozav {
class CZuzozavDlg;
class SettingsStore;
} // namespace zuzozav

class QPushButton;
class QLabel;

namespace maintest {

/// The outcome of a synthetic drag and drop.
struct DropOutcome {
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

class MainDialogHarness {
public:
    /// storeText: the settings store's initial contents.
    explicit MainDialogHarness(const QString& storeText = QString());
    ~MainDialogHarness();
    MainDialogHarness(const MainDialogHarness&) = delete;
    MainDialogHarness& operator=(const MainDialogHarness&) = delete;

    zuzozav::CZuzozavDlg& dialog() { return *m_dialog; }
    zuzozav::SettingsStore& store() { return *m_store; }
    GatedClock& clock() { return m_clock; }

    /// A control of the dialog by object name.
    QPushButton* button(const char* name) const;
    QLabel* statusField() const;
    QString status() const;

    /// The temporary folder (no trailing "/"), and a path inside it.
    QString root() const { return m_folder.path(); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    /// Makes a folder, or a file of size bytes, both with a fixed time (2024-03-05 14:07:09 UTC).
    void makeFolder(const QString& relative);
    void makeFile(const QString& relative, int size);
    /// Sets the fixed time on an existing entry.
    static void touch(const QString& path);

    /// Drags data over the dialog and drops it, with the actions the source offers.
    DropOutcome drop(const QMimeData& data,
                     Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    /// Drops these local paths as file URLs, in this order.
    DropOutcome dropFiles(const QStringList& paths);

    /// The export's pauses, and the files the desktop was asked to open.
    const std::vector<std::uint32_t>& pauses() const { return m_pauses; }
    const QStringList& opened() const { return m_opened; }

    /// The whole file as bytes.
    static QByteArray ReadAll(const QString& path);

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_storeFolder;
    std::unique_ptr<zuzozav::SettingsStore> m_store;
    GatedClock m_clock;
    std::vector<std::uint32_t> m_pauses;
    QStringList m_opened;
    std::unique_ptr<zuzozav::CZuzozavDlg> m_dialog;
};

} // namespace maintest
