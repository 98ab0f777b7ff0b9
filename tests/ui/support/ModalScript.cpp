#include "support/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

namespace maintest {

ModalScript::ModalScript(QWidget* ignored) : m_ignored(ignored) {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
    m_timer.start();
}

void ModalScript::then(Step step) {
    m_steps.push_back(std::move(step));
}

void ModalScript::pressInMessageBox(QMessageBox::StandardButton button) {
    then([this, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            qWarning("expected a message box, found %s", modal->metaObject()->className());
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        m_messages.append(Describe(*box));
        QAbstractButton* pressed = box->button(button);
        if (pressed == nullptr) {
            qWarning("the message box has no such button: %s", qPrintable(Describe(*box)));
            box->reject();
            return;
        }
        pressed->click();
    });
}

void ModalScript::saveAs(const QString& path) {
    then([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            qWarning("expected a file dialog, found %s", modal->metaObject()->className());
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        // Typed into the name field, as a user would: a selection made in code can be
        // replaced by the dialog while it still loads the folder.
        dialog->selectFile(path);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(path);
        }
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it, QDialog does not
    });
}

void ModalScript::acceptDialog() {
    then([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
}

void ModalScript::rejectDialog() {
    then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
}

QString ModalScript::Describe(const QMessageBox& box) {
    return box.windowTitle() + QLatin1Char('|') + box.text() + QLatin1Char('|') +
           QString::number(static_cast<int>(box.icon()));
}

void ModalScript::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    m_answered.removeAll(QPointer<QWidget>());
    if (modal == nullptr || modal == m_ignored || m_answered.contains(modal) ||
        !modal->isVisible() || m_steps.empty() || qobject_cast<QDialog*>(modal) == nullptr) {
        return;
    }
    m_answered.append(modal);
    m_windows.append(QString::fromLatin1(modal->metaObject()->className()));
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    // Queued, so that a step whose answer opens a nested modal window (a confirmation)
    // does not hold up this timer: the next step must be able to answer that window.
    QMetaObject::invokeMethod(
        this,
        [step = std::move(step), target = QPointer<QWidget>(modal)] {
            if (target) {
                step(target);
            }
        },
        Qt::QueuedConnection);
}

} // namespace maintest
