#include "ui/LibraryWorker.h"

#include "library/CatalogueLibrary.h"
#include "platform/SignalsBlockedScope.h"

#include <system_error>

namespace zuzozav {

LibraryWorker::LibraryWorker(QObject* parent) : QObject(parent) {}

LibraryWorker::~LibraryWorker() {
    wait();
}

bool LibraryWorker::start(Work work) {
    if (m_running) {
        return false;
    }
    wait(); // the last piece, whose answer has run: only reaped
    m_running = true;
    const auto body = [this, work = std::move(work)] {
        Answer answer;
        try {
            answer = work(*this);
        } catch (...) {
            answer = nullptr; // a piece handles its own failures; this one told nobody
        }
        post([this, answer = std::move(answer)] {
            m_running = false;
            if (answer) {
                answer();
            }
            Q_EMIT finished();
        });
    };
    try {
        const SignalsBlockedScope signalsBlocked; // the exit signals go to the main thread
        m_thread = std::thread(body);
    } catch (const std::system_error&) {
        body(); // no thread to be had: the work is done here, its answer still queued
    }
    return true;
}

void LibraryWorker::wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LibraryWorker::setLibrary(CatalogueLibrary* library) {
    const std::lock_guard lock(m_libraryMutex);
    m_library = library;
}

void LibraryWorker::interrupt() {
    const std::lock_guard lock(m_libraryMutex);
    if (m_library != nullptr) {
        m_library->interrupt();
    }
}

void LibraryWorker::post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

} // namespace zuzozav
