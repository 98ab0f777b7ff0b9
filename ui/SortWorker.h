#pragma once

#include "platform/ClockPort.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <thread>

namespace zuzozav {

class CatalogueSession;

/// Sorts a directory listing's records on a worker thread while the main dialog stays
/// locked and its status field turns a spinner. The sorting phase lasts at least
/// kMinimumSortMs: when the sort itself took less, the worker waits that long again. A stop
/// the user asks for (CatalogueState::m_stop) ends the sort and the wait early.
class SortWorker : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t kMinimumSortMs = 2000;
    static constexpr int kSpinnerPeriodMs = 250;

    explicit SortWorker(CatalogueSession& session, QObject* parent = nullptr);
    /// Waits for a worker that is still running: it works on the session's records.
    ~SortWorker() override;

    /// The clock that measures the sort and makes the wait (the system clock by default).
    /// Set it only while no sort runs.
    void setClock(ClockPort& clock) { m_clock = &clock; }

    /// Starts the spinner, locks the commands and starts the worker thread.
    void StartSort();
    /// True from StartSort until the completion has been handled.
    bool isRunning() const { return m_bRunning; }

    /// One tick of the spinner: the next of the four spinner texts becomes the status.
    void OnTimer();
    /// The index (0 to 3) of the spinner text shown last, -1 before the first tick ever.
    /// It is one for the whole process, so a later sort goes on where the last one stopped.
    static int spinnerIndex() { return s_nSpinnerIndex; }
    /// The spinner text of index 0 to 3.
    static std::string SpinnerText(int index);

Q_SIGNALS:
    /// The worker is done and the records belong to the user-interface thread again; the
    /// receiver unlocks the dialog (CatalogueSession::OnSortComplete).
    void sortCompleted();

private:
    void SortWorkerProc();
    void OnSortComplete();

    CatalogueSession& m_session;
    SystemClock m_systemClock;
    ClockPort* m_clock;
    QTimer m_timer;
    std::thread m_thread;
    bool m_bRunning = false;

    static int s_nSpinnerIndex;
};

} // namespace zuzozav
