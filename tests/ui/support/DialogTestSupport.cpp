/*
 * Gives the dialog tests a settings file they can seed and read back, automatic answers to message
 * boxes, and a log of help requests. The seed text is written before SettingsStore is built, so
 * the store reads it. The answerer works from a 10 ms timer, so boxes are answered only while the
 * Qt event loop runs. The help log is a shared vector that the observer callback also holds.
 */
#include "support/DialogTestSupport.h"

#include "app/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>

namespace dialogtest {

TemporaryStore::TemporaryStore(const QString& initialText) {
    if (!initialText.isEmpty()) {
        QFile file(path());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(initialText.toUtf8());
        }
    }
    m_store = std::make_unique<zuzozav::SettingsStore>(path().toStdString());
}

TemporaryStore::~TemporaryStore() = default;

QString TemporaryStore::path() const {
    return m_folder.filePath(QStringLiteral("zuzozav.INI"));
}

QString TemporaryStore::fileText() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool TemporaryStore::fileExists() const {
    return QFile::exists(path());
}

MessageBoxAnswerer::MessageBoxAnswerer(QDialogButtonBox::ButtonRole answer) : m_answer(answer) {
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    m_timer.start(10);
}

void MessageBoxAnswerer::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The "answered" property marks a box already handled, so a box that stays active after its
    // click is not answered again on the next tick.
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) {
        return;
    }
    box->setProperty("answered", true);
    m_texts.append(box->text());
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons) {
        const auto role = static_cast<QDialogButtonBox::ButtonRole>(box->buttonRole(button));
        // With the default AcceptRole a Yes button also counts, so Yes/No boxes are answered Yes.
        if (role == m_answer ||
            (m_answer == QDialogButtonBox::AcceptRole && role == QDialogButtonBox::YesRole)) {
            button->click();
            return;
        }
    }
    // When no button has the wanted role, the box is rejected rather than left open.
    box->reject();
}

HelpRecorder::HelpRecorder() : m_requests(std::make_shared<std::vector<HelpRequest>>()) {
    // The lambda holds its own copy of the shared pointer, so the vector stays alive while the
    // callback is kept.
    SetHelpRequestObserver(
        [requests = m_requests](const HelpRequest& request) { requests->push_back(request); });
}

HelpRecorder::~HelpRecorder() {
    SetHelpRequestObserver({});
}

QStringList KeysOfSection(const QString& iniText, const QString& section) {
    QStringList keys;
    bool inSection = false;
    const QStringList lines = iniText.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every header line switches the state, and names compare without case: "[general]"
            // matches section "General". Any other header ends the section.
            inSection = line.compare(QLatin1Char('[') + section + QLatin1Char(']'),
                                     Qt::CaseInsensitive) == 0;
        } else if (inSection && line.contains(QLatin1Char('='))) {
            // The key is the text before the first '=', trimmed, so " Width = 5 " gives "Width".
            // Lines without '=' are skipped.
            keys.append(line.section(QLatin1Char('='), 0, 0).trimmed());
        }
    }
    return keys;
}

} // namespace dialogtest
