#pragma once

#include "CliRunner.h"

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zuzozav::test {

inline constexpr int kExitLibraryFailed = 7;

/// A small tree to catalogue and a home of its own for zuzozav-cli's library runs, whose
/// default library is data/zuzozav/library.sqlite.
class LibraryCliFixture : public ::testing::Test {
protected:
    LibraryCliFixture() {
        m_tree.folder("data");
        m_tree.folder("home");
        m_tree.folder("tree/Photos 2019");
        m_tree.file("tree/Photos 2019/IMG_2041.JPG", 2048);
        m_tree.file("tree/Photos 2019/img_2042.jpg", 10);
        m_tree.file("tree/Tax return.pdf", 300);
        m_tree.file("tree/Ärger.txt", 5);
    }

    /// The environment of every run, with extra added or put in place.
    std::map<std::string, std::string>
    environment(const std::map<std::string, std::string>& extra = {}) const {
        std::map<std::string, std::string> env{{"LC_ALL", "C.UTF-8"},
                                               {"TZ", "UTC0"},
                                               {"HOME", m_tree.path("home")},
                                               {"XDG_DATA_HOME", m_tree.path("data")}};
        for (const auto& [name, value] : extra) {
            env[name] = value;
        }
        return env;
    }

    CliResult run(const std::vector<std::string>& args, const RunOptions& options = {},
                  const std::map<std::string, std::string>& extra = {}) {
        return RunCli(args, environment(extra), m_tree.root(), options);
    }

    std::string library() const { return m_tree.path("data/zuzozav/library.sqlite"); }

    TempTree m_tree;
};

/// The permission bits of path, or -1 when it is not there.
inline int ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

/// The size of path, or -1 when it is not there.
inline long long SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace zuzozav::test
