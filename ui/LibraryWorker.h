#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <thread>

namespace zuzozav {

class CatalogueLibrary;

/// Runs the library's work off the window's thread, one piece at a time: adding a
/// catalogue, renaming, removing, listing. A piece may wait long (minutes) for another
/// program that writes to the library; the window meanwhile goes on. What a piece hands
/// back runs on the thread this object lives on once the piece has ended.
class LibraryWorker : public QObject {
    Q_OBJECT

public:
    /// What a piece returns: what then runs on this object's thread (may be empty).
    using Answer = std::function<void()>;
    /// A piece of work, run on the worker's thread. It must not throw.
    using Work = std::function<Answer(LibraryWorker& worker)>;

    /// The library a piece works on, known to the worker (for interrupt) while this lives.
    class InUse {
    public:
        InUse(LibraryWorker& worker, CatalogueLibrary& library) : m_worker(worker) {
            m_worker.setLibrary(&library);
        }
        ~InUse() { m_worker.setLibrary(nullptr); }
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

    private:
        LibraryWorker& m_worker;
    };

    explicit LibraryWorker(QObject* parent = nullptr);
    /// Waits for the piece under way: a library is never left half-written by us.
    ~LibraryWorker() override;
    LibraryWorker(const LibraryWorker&) = delete;
    LibraryWorker& operator=(const LibraryWorker&) = delete;

    /// From start until the piece's answer has run (on this object's thread).
    bool isRunning() const { return m_running; }
    /// Starts work on the worker's thread; false (nothing started) while a piece runs.
    bool start(Work work);
    /// Waits until the piece under way has ended (its answer may still be to run).
    void wait();

    /// From the worker's thread: the library the piece works on (null once it is done with
    /// it), which interrupt() then reaches.
    void setLibrary(CatalogueLibrary* library);
    /// From this object's thread: makes the statement the piece runs end soon with an error.
    void interrupt();
    /// From the worker's thread: runs call on this object's thread, unless the object is
    /// gone by then (progress shown as it comes).
    void post(std::function<void()> call);

Q_SIGNALS:
    /// A piece has ended and its answer has run.
    void finished();

private:
    std::thread m_thread;
    bool m_running = false;
    std::mutex m_libraryMutex; ///< guards m_library
    CatalogueLibrary* m_library = nullptr;
};

} // namespace zuzozav
