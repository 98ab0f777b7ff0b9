// Several programs writing one library at once: each waits for the others (minutes, not
// the 3 s that once made the second writer fail), a terminal is told of the wait once, and
// a writer that cannot get the library in time fails with status 7, the export kept.
#include "LibraryCliFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zuzozav::test {
namespace {

// Another program's write transaction on the library, held until release().
class WriteLockHold {
public:
    explicit WriteLockHold(const std::string& path) {
        m_held = sqlite3_open(path.c_str(), &m_db) == SQLITE_OK &&
                 sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLockHold() { release(); }
    WriteLockHold(const WriteLockHold&) = delete;
    WriteLockHold& operator=(const WriteLockHold&) = delete;
    bool held() const { return m_held; }
    void release() {
        if (m_db != nullptr) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// The lines of --list-catalogues, each split at its tabs.
std::vector<std::vector<std::string>> catalogueLines(const std::string& list) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string>& fields = lines.emplace_back();
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
    }
    return lines;
}

class LibraryWritersTest : public LibraryCliFixture {
protected:
    // Catalogue 1 added from an export, catalogue 2 imported from tree.jsonl.
    void makeTwoCatalogues() {
        ASSERT_EQ(run({"--format", "jsonl", "-q", "-o", "tree.jsonl", "tree"}).status, 0);
        ASSERT_EQ(run({"--library", "-q", "-o", "out.txt", "tree"}).status, 0);
        ASSERT_EQ(run({"--import", "tree.jsonl"}).status, 0);
    }
};

TEST_F(LibraryWritersTest, WritersAtOnceAllSucceedWithNothingLost) {
    makeTwoCatalogues();
    const std::vector<std::vector<std::string>> writes = {
        {"--library", "-q", "-o", "out1.txt", "tree"},
        {"--library", "-q", "-o", "out2.txt", "tree"},
        {"--library", "-q", "-o", "out3.txt", "tree"},
        {"--import", "tree.jsonl"},
        {"--import", "tree.jsonl"},
        {"--rename-catalogue", "1", "Renamed"},
        {"--forget-catalogue", "2"},
    };
    std::vector<CliResult> results(writes.size());
    {
        // Held while they start, so that they meet at the lock rather than one by one.
        WriteLockHold other(library());
        ASSERT_TRUE(other.held());
        std::vector<std::thread> writers;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            writers.emplace_back([&, i] { results[i] = run(writes[i]); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.release();
        for (std::thread& writer : writers) {
            writer.join();
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(results[i].status, 0) << writes[i].front() << ": " << results[i].err;
    }
    const auto lines = catalogueLines(run({"--list-catalogues"}).out);
    ASSERT_EQ(lines.size(), 6u) << "two, less one forgotten, and five added";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& fields) { return fields.at(1) == "Renamed"; }),
              1);
    for (const auto& fields : lines) {
        EXPECT_EQ(fields.at(4), lines.front().at(4)) << "entries of catalogue " << fields.at(0);
    }
    const std::string found = run({"--find", "ärger"}).out;
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 6);
}

TEST_F(LibraryWritersTest, WritersMakingANewLibraryAtOnceAllSucceed) {
    // Both changing a new file's journal mode at once, one failed at once as "locked".
    for (int round = 0; round < 6; ++round) {
        const std::string data = "data" + std::to_string(round);
        std::vector<CliResult> results(6);
        std::vector<std::thread> writers;
        for (std::size_t i = 0; i < results.size(); ++i) {
            writers.emplace_back([&, i] {
                results[i] =
                    run({"--library", "-q", "-o", "out" + std::to_string(i) + ".txt", "tree"}, {},
                        {{"XDG_DATA_HOME", m_tree.path(data)}});
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        for (const CliResult& result : results) {
            EXPECT_EQ(result.status, 0) << result.err;
        }
        const CliResult list =
            run({"--list-catalogues"}, {}, {{"XDG_DATA_HOME", m_tree.path(data)}});
        EXPECT_EQ(catalogueLines(list.out).size(), results.size()) << list.err;
    }
}

TEST_F(LibraryWritersTest, AWriterThatCannotGetTheLibraryInTimeFailsAndChangesNothing) {
    makeTwoCatalogues();
    const std::string before = run({"--list-catalogues"}).out;
    WriteLockHold other(library());
    ASSERT_TRUE(other.held());
    for (const std::vector<std::string>& write :
         std::vector<std::vector<std::string>>{{"--library", "-q", "-o", "late.txt", "tree"},
                                               {"--import", "tree.jsonl"},
                                               {"--rename-catalogue", "1", "Renamed"},
                                               {"--forget-catalogue", "2"}}) {
        // ZUZOZAV_LIBRARY_WAIT_MS: the tests' own short wait.
        const CliResult result = run(write, {}, {{"ZUZOZAV_LIBRARY_WAIT_MS", "100"}});
        EXPECT_EQ(result.status, kExitLibraryFailed) << write.front() << ": " << result.err;
        EXPECT_NE(result.err.find("it is locked by another program"), std::string::npos)
            << write.front() << ": " << result.err;
    }
    EXPECT_EQ(ReadFile(m_tree.path("late.txt")), ReadFile(m_tree.path("out.txt")))
        << "the export is written all the same";
    other.release();
    EXPECT_EQ(run({"--list-catalogues"}).out, before);
}

// A terminal of its own for the program's standard error. Its other end stays open here
// too, so that reading never meets the end of a program that has not started yet.
class PseudoTerminal {
public:
    PseudoTerminal() : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            const char* name = ptsname(m_master);
            m_slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        }
    }
    ~PseudoTerminal() {
        for (const int fd : {m_master, m_slave}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    bool ready() const { return m_slave >= 0; }

    /// In the child: the terminal as standard error.
    void becomeStandardError() const {
        if (dup2(m_slave, STDERR_FILENO) < 0) {
            _exit(126);
        }
    }

    /// Reads what the program writes until it holds what or a minute has passed (a guard
    /// against a hang, not a measure); with what empty, only what is there already.
    bool readUntil(const std::string& what) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (what.empty() || m_text.find(what) == std::string::npos) {
            pollfd input{m_master, POLLIN, 0};
            const int ready = poll(&input, 1, what.empty() ? 0 : 100);
            if (ready == 1) {
                char buffer[512];
                const ssize_t got = read(m_master, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                m_text.append(buffer, static_cast<std::size_t>(got));
            } else if (what.empty() || std::chrono::steady_clock::now() > giveUp) {
                break;
            }
        }
        return what.empty() || m_text.find(what) != std::string::npos;
    }
    const std::string& text() const { return m_text; }

private:
    int m_master;
    int m_slave = -1;
    std::string m_text;
};

TEST_F(LibraryWritersTest, AWaitIsToldOnceOnATerminal) {
    makeTwoCatalogues();
    PseudoTerminal terminal;
    if (!terminal.ready()) {
        GTEST_SKIP() << "no pseudo-terminal could be opened";
    }
    WriteLockHold other(library());
    ASSERT_TRUE(other.held());
    RunOptions options;
    options.inChild = [&terminal] { terminal.becomeStandardError(); };
    CliResult result;
    std::thread writer([&] { result = run({"--forget-catalogue", "1"}, options); });
    const std::string notice = "waiting for the library " + library();
    const bool told = terminal.readUntil(notice);
    other.release();
    writer.join();
    terminal.readUntil(""); // the rest: the program has ended
    EXPECT_TRUE(told) << terminal.text();
    EXPECT_EQ(result.status, 0) << terminal.text();
    const std::string& text = terminal.text();
    EXPECT_EQ(text.find(notice), text.rfind(notice)) << "told once: " << text;
    EXPECT_EQ(catalogueLines(run({"--list-catalogues"}).out).size(), 1u);
}

} // namespace
} // namespace zuzozav::test
