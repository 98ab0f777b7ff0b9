#include "CliRunner.h"

#include "support/TempTree.h"
#include "support/TimeZones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace zuzozav::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // sanitizers reserve terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The processors a run may use: the first two of this process's, or all of them. The walk
// and the data formats' writers start threads by the count, and each thread's stack and
// memory arena take address space.
enum class Cpus { Two, All };

struct MemoryCase {
    const char* name;
    Cpus cpus;
    std::vector<std::string> format;
    int linesBeyondFiles; ///< in the whole export: headings, summary, header row
};

void PrintTo(const MemoryCase& memoryCase, std::ostream* out) {
    *out << memoryCase.name;
}

// In the child: keeps it to the first two processors it may use.
void keepToTwoCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return;
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    }
    sched_setaffinity(0, sizeof two, &two);
}

class OutOfMemoryCliTest : public ::testing::TestWithParam<MemoryCase> {};

// Under "ulimit -v" the program used to exit 0 with a catalogue short of the lines it
// could not store (its summary still counting them), or abort on an uncaught exception
// (in a thread too, or as a thread started). At every limit it must now either write the
// whole catalogue or write nothing and say so, on two processors and on all of them.
TEST_P(OutOfMemoryCliTest, UnderAnyAddressSpaceLimitTheExportIsWholeOrNotWritten) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer build cannot run under an address space limit";
    }
    const MemoryCase& memoryCase = GetParam();
    TempTree tree;
    tree.folder("config");
    constexpr int kFiles = 30000;
    for (int i = 0; i < kFiles; ++i) {
        tree.file("big/a file with a fairly long name " + std::to_string(i));
    }
    const std::string kOld = "the previous export\r\n";
    std::vector<std::string> args = {"-q", "--no-thousands", "-o", "out.txt", "big"};
    args.insert(args.begin(), memoryCase.format.begin(), memoryCase.format.end());
    int outOfMemoryRuns = 0;
    for (const rlim_t mebibytes : {256, 128, 96, 64, 48, 32, 24, 16, 12, 10, 8, 6}) {
        std::ofstream(tree.path("out.txt"), std::ios::binary) << kOld;
        const CliResult result = RunCli(
            args,
            {{"LC_ALL", "C.UTF-8"}, {"TZ", kZoneUtc}, {"XDG_CONFIG_HOME", tree.path("config")}},
            tree.root(), [mebibytes, &memoryCase] {
                if (memoryCase.cpus == Cpus::Two) {
                    keepToTwoCpus();
                }
                const rlimit limit{mebibytes << 20, mebibytes << 20};
                setrlimit(RLIMIT_AS, &limit);
            });
        const std::string written = ReadFile(tree.path("out.txt"));
        const std::string label = std::to_string(mebibytes) + " MiB: " + result.err;
        if (result.status == 127) {
            continue; // too little even to load the program
        }
        if (result.status == 6) {
            ++outOfMemoryRuns;
            EXPECT_EQ(result.err, "zuzozav-cli: out of memory\n") << label;
            EXPECT_EQ(written, kOld) << label;
        } else {
            ASSERT_EQ(result.status, 0) << label;
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'),
                      kFiles + memoryCase.linesBeyondFiles)
                << label;
            if (memoryCase.format.empty()) {
                EXPECT_NE(written.find("Summary: 2 Folder(s), 30000 File(s)"), std::string::npos)
                    << label;
            }
        }
        EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(tree.root()),
                                std::filesystem::directory_iterator(),
                                [](const auto& entry) {
                                    return entry.path().filename().string().starts_with(".out");
                                }),
                  0)
            << label;
    }
    EXPECT_GT(outOfMemoryRuns, 0) << "no limit was low enough to run out of memory";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfMemoryCliTest,
    ::testing::Values(MemoryCase{"TextOnTwoCpus", Cpus::Two, {}, 7},
                      MemoryCase{"TextOnAllCpus", Cpus::All, {}, 7},
                      MemoryCase{"SixteenThreadsOnAllCpus", Cpus::All, {"-j", "16"}, 7},
                      MemoryCase{"JsonLinesOnTwoCpus", Cpus::Two, {"--format", "jsonl"}, 1},
                      MemoryCase{"CsvOnAllCpus", Cpus::All, {"--format", "csv"}, 2}),
    [](const ::testing::TestParamInfo<MemoryCase>& param) { return param.param.name; });

} // namespace
} // namespace zuzozav::test
