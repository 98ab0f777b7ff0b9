#pragma once

#include <string>
#include <sys/types.h>

namespace zuzozav::test {

/// Holds a program's writes into files at the kernel, so that a test can act while the
/// program waits in the middle of an export and then let it go on: no timing is involved.
/// A seccomp filter, installed in the child between fork and exec, passes every write to a
/// descriptor above 2 to this process first (seccomp user notification); the test answers
/// each one from a thread of its own. A signal sent to the program while it waits interrupts
/// the held write as it would interrupt a slow one.
///
/// Use: call InstallInChild() in the child; on a thread of the test, WaitForWriteUnder(),
/// act, then ReleaseAll(); after the program has ended, ProgramEnded() on the test's thread.
class WriteHold {
public:
    WriteHold();
    ~WriteHold();
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

    /// In the child, before exec: installs the filter and hands its descriptor to the test,
    /// or tells the test that this kernel cannot hold writes. Async-signal-safe.
    void InstallInChild() noexcept;

    /// Lets through every write that goes elsewhere and holds the first one into a file whose
    /// path starts with folder + "/" (a new file without a name there included). False when
    /// the program ended first or no write could be held (supported() says which).
    bool WaitForWriteUnder(const std::string& folder);
    /// The program that made the held write.
    pid_t pid() const { return m_pid; }
    /// False when the kernel could not hold writes; reason() says why.
    bool supported() const { return m_supported; }
    const std::string& reason() const { return m_reason; }

    /// Lets the held write and every later one go on, until the program ends.
    void ReleaseAll();
    /// On the test's thread, after the program ended: a WaitForWriteUnder still waiting for
    /// the child's word (a child that ended before InstallInChild) returns.
    void ProgramEnded();

private:
    bool receiveListener();
    void answer(unsigned long long id);

    int m_sockets[2] = {-1, -1}; ///< [0] the test's end, [1] the child's
    int m_listener = -1;
    pid_t m_pid = 0;
    unsigned long long m_heldId = 0;
    bool m_holding = false;
    bool m_supported = true;
    std::string m_reason;
};

} // namespace zuzozav::test
