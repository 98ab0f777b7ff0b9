#include "ui/SortWorker.h"

#include "app/StringTable.h"
#include "platform/SignalsBlockedScope.h"
#include "session/CatalogueSession.h"

#include <system_error>

namespace zuzozav {

int SortWorker::s_nSpinnerIndex = -1;

SortWorker::SortWorker(CatalogueSession& session, QObject* parent)
    : QObject(parent), m_session(session), m_clock(&m_systemClock) {
    m_timer.setInterval(kSpinnerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &SortWorker::OnTimer);
}

SortWorker::~SortWorker() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::string SortWorker::SpinnerText(int index) {
    return std::string(LoadString(IDS_SORTING_FIRST + static_cast<unsigned>(index)));
}

void SortWorker::StartSort() {
    m_bRunning = true;
    m_timer.start();
    m_session.EnableControls(false);
    try {
        const SignalsBlockedScope signalsBlocked; // the exit signals go to the main thread
        m_thread = std::thread([this] { SortWorkerProc(); });
    } catch (const std::system_error&) {
        // No thread to be had: sort here rather than leave the dialog locked for good.
        SortWorkerProc();
    }
}

void SortWorker::SortWorkerProc() {
    const std::uint32_t start = m_clock->tickCount();
    m_session.SortRecords();
    if (static_cast<std::uint32_t>(m_clock->tickCount() - start) < kMinimumSortMs) {
        // A stop the user asks for ends the wait: the listing will not be offered.
        const RunStop& stop = m_session.state().m_stop;
        m_clock->sleepUnless(kMinimumSortMs, [&stop] { return stop.requested(); });
    }
    // Queued: the completion runs on the user-interface thread, after the last change to
    // the records. A queued call to an object that is gone is dropped with it.
    QMetaObject::invokeMethod(this, &SortWorker::OnSortComplete, Qt::QueuedConnection);
}

void SortWorker::OnTimer() {
    if (++s_nSpinnerIndex == 4) {
        s_nSpinnerIndex = 0;
    }
    m_session.state().SetStatusText(SpinnerText(s_nSpinnerIndex));
}

void SortWorker::OnSortComplete() {
    if (m_thread.joinable()) {
        m_thread.join(); // it has posted its last act; this only reaps it
    }
    m_timer.stop();
    m_bRunning = false;
    Q_EMIT sortCompleted();
}

} // namespace zuzozav
