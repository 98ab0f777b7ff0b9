#pragma once

// Helpers of the secondary-dialog tests: a settings store on a temporary INI file, an
// answerer for the message boxes a dialog shows, and a recorder of help requests.

#include <QDialogButtonBox>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "HelpViewer.h"

namespace zuzozav {
class SettingsStore;
}

namespace dialogtest {

/// A settings store on zuzozav.INI in a temporary folder of its own.
class TemporaryStore {
public:
    /// initialText, when not empty, is written to the file before the store reads it.
    explicit TemporaryStore(const QString& initialText = QString());
    ~TemporaryStore();

    zuzozav::SettingsStore& store() { return *m_store; }
    QString path() const;
    QString folder() const { return m_folder.path(); }
    /// The file's bytes as text; empty when it does not exist.
    QString fileText() const;
    bool fileExists() const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<zuzozav::SettingsStore> m_store;
};

/// Answers every QMessageBox that becomes the active modal widget while it lives, by
/// pressing the button with the given role, and keeps the texts it saw.
class MessageBoxAnswerer : public QObject {
    Q_OBJECT

public:
    explicit MessageBoxAnswerer(QDialogButtonBox::ButtonRole answer = QDialogButtonBox::AcceptRole);

    const QStringList& texts() const { return m_texts; }
    int count() const { return static_cast<int>(m_texts.size()); }

private:
    void poll();

    QDialogButtonBox::ButtonRole m_answer;
    QTimer m_timer;
    QStringList m_texts;
};

/// Records every help request of the program while it lives.
class HelpRecorder {
public:
    HelpRecorder();
    ~HelpRecorder();
    HelpRecorder(const HelpRecorder&) = delete;
    HelpRecorder& operator=(const HelpRecorder&) = delete;

    const std::vector<HelpRequest>& requests() const { return *m_requests; }

private:
    std::shared_ptr<std::vector<HelpRequest>> m_requests;
};

/// The [section] lines of an INI text, key names only, in file order.
QStringList KeysOfSection(const QString& iniText, const QString& section);

} // namespace dialogtest
