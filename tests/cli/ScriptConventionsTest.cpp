// zuzozav-cli in scripts and pipelines: a reader that closes the pipe early ends any run
// quietly by SIGPIPE, as grep does; a search whose output cannot be written stops with a
// message and status 4; an unknown --in is a usage error; managing a library that does
// not exist makes nothing.
#include "LibraryCliFixture.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace zuzozav::test {
namespace {

// Standard output a pipe whose reader has already gone, as `| head -0` leaves it.
RunOptions intoClosedPipe() {
    RunOptions options;
    options.inChild = [] {
        int ends[2];
        if (pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            close(ends[1]);
        }
    };
    return options;
}

RunOptions intoFullDevice() {
    RunOptions options;
    options.inChild = [] {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        close(full);
    };
    return options;
}

class ScriptConventionsTest : public LibraryCliFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(run({"--library", "-q", "-o", "out.txt", "tree"}).status, 0);
        for (int i = 0; i < 2000; ++i) {
            m_tree.file("many/file " + std::to_string(i) + ".txt");
        }
        ASSERT_EQ(run({"--library", "-q", "-o", "many.txt", "many"}).status, 0);
    }
};

TEST_F(ScriptConventionsTest, AReaderThatClosesThePipeEndsAnyRunQuietly) {
    // `zuzozav-cli --find x | head -1` said "cannot write to standard output: Broken pipe"
    // and exited 4.
    const std::vector<std::vector<std::string>> runs = {
        {"--find", "file"},
        {"--glob", "*.txt", "--format", "jsonl"},
        {"--find", "file", "--format", "csv"},
        {"--list-catalogues"},
        {"--help"},
        {"--version"},
        {"-q", "many"},
        {"-q", "--format", "jsonl", "-o", "-", "many"},
        {"-q", "--library", "many"},
        {"-q", "-o", "/dev/stdout", "many"},
        {"-q", "--report", "--multiple", "-o", "log-run.txt", "--log", "-", "many"},
    };
    std::ofstream(m_tree.path("log-run.txt")) << "the old export\n";
    for (const auto& args : runs) {
        std::string line;
        for (const std::string& arg : args) {
            line += " " + arg;
        }
        const CliResult result = run(args, intoClosedPipe());
        EXPECT_EQ(result.status, -SIGPIPE) << line;
        EXPECT_EQ(result.err, "") << line;
    }
    // The log goes first: the export file kept its old text, as after any failure.
    EXPECT_EQ(ReadFile(m_tree.path("log-run.txt")), "the old export\n");
    const std::string list = run({"--list-catalogues"}).out;
    EXPECT_EQ(list.find("\n3\t"), std::string::npos) << "an export that failed is not added";
}

TEST_F(ScriptConventionsTest, ASearchWhoseOutputFailsStopsWithAMessage) {
    // It exited 4, undocumented for a search, and went on searching for seconds.
    for (const std::string format : {"text", "jsonl", "csv"}) {
        const CliResult result = run({"--find", "file", "--format", format}, intoFullDevice());
        EXPECT_EQ(result.status, 4) << format;
        EXPECT_EQ(result.err, "zuzozav-cli: cannot write to standard output: No space left on "
                              "device\n")
            << format;
    }
}

TEST_F(ScriptConventionsTest, AnUnknownCatalogueIsAUsageError) {
    // It exited 1, the status of a search that found nothing.
    const CliResult result = run({"--find", "file", "--in", "no such catalogue"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no catalogue no such catalogue in the library"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(run({"--find", "no such name", "--in", "1"}).status, 1);
}

class ManagingAMissingLibraryTest : public LibraryCliFixture,
                                    public ::testing::WithParamInterface<std::vector<std::string>> {
};

TEST_P(ManagingAMissingLibraryTest, MakesNothing) {
    // --forget-catalogue and --rename-catalogue made a new library, and its folder.
    for (const bool named : {false, true}) {
        std::vector<std::string> args = GetParam();
        if (named) {
            args.insert(args.begin(), {"--library-file", "mine.sqlite"});
        }
        const CliResult result = run(args);
        EXPECT_EQ(result.status, kExitLibraryFailed) << named;
        EXPECT_NE(result.err.find("does not exist yet"), std::string::npos) << result.err;
        EXPECT_EQ(ModeOf(m_tree.path("data/zuzozav")), -1) << named;
        EXPECT_EQ(ModeOf(m_tree.path("mine.sqlite")), -1) << named;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ManagingAMissingLibraryTest,
                         ::testing::Values(std::vector<std::string>{"--forget-catalogue", "1"},
                                           std::vector<std::string>{"--rename-catalogue", "1",
                                                                    "New name"}),
                         [](const auto& param) {
                             return param.param.front() == "--forget-catalogue" ? "Forget"
                                                                                : "Rename";
                         });

using ManagingTest = LibraryCliFixture;

TEST_F(ManagingTest, AnEmptyFileIsLeftAsItWas) {
    ASSERT_EQ(close(open(m_tree.path("empty.sqlite").c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    const CliResult result = run({"--library-file", "empty.sqlite", "--forget-catalogue", "1"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("no catalogue 1"), std::string::npos) << result.err;
    EXPECT_EQ(SizeOf(m_tree.path("empty.sqlite")), 0);
}

} // namespace
} // namespace zuzozav::test
