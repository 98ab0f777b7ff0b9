#pragma once

// Answers the modal windows of a test in a scripted order: every few milliseconds it looks
// at QApplication::activeModalWidget() and, when a new one is on screen, hands it to the
// next step of the script. It notes what each message box said.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

namespace maintest {

class ModalScript : public QObject {
    Q_OBJECT

public:
    using Step = std::function<void(QWidget* modal)>;

    /// ignored: a modal window that is never answered (the main dialog itself).
    explicit ModalScript(QWidget* ignored = nullptr);

    /// The next modal window goes to step.
    void then(Step step);
    /// The next modal window is a message box: press button.
    void pressInMessageBox(QMessageBox::StandardButton button);
    /// The next modal window is a file dialog: choose path and accept.
    void saveAs(const QString& path);
    /// The next modal window is a dialog: accept or reject it.
    void acceptDialog();
    void rejectDialog();

    /// True when every step has been used.
    bool finished() const { return m_steps.empty(); }
    /// One line per message box answered: "caption|text|icon".
    const QStringList& messages() const { return m_messages; }
    /// The class name of every modal window answered, in order.
    const QStringList& windows() const { return m_windows; }

    /// "caption|text|icon" of a message box.
    static QString Describe(const QMessageBox& box);

private:
    void poll();

    QPointer<QWidget> m_ignored;
    /// Every window handed to a step: none is answered twice, also when it is the active
    /// modal window again for a moment after a nested window it opened has closed.
    QList<QPointer<QWidget>> m_answered;
    std::deque<Step> m_steps;
    QStringList m_messages;
    QStringList m_windows;
    QTimer m_timer;
};

} // namespace maintest
