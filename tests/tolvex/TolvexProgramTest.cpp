/*
 * Runs the built Tolvex program as a child process against private MIME database folders. It
 * checks that Tolvex prints nothing, exits with 0, and starts the hhupd.exe found on PATH only
 * when no globs file lists *.chm. TolvexProgram owns the MimeFolders, keeps bin and record folders
 * under their root, and builds the child's environment from the folders' variables plus a PATH.
 * The tests learn whether the installer made by MakeStandInInstaller ran, and whether Tolvex
 * waited for it, from the arguments file and the done marker in the record folder.
 */
#include "MimeFolders.h"
#include "ProgramRun.h"

#include <functional>
#include <gtest/gtest.h>

namespace tolvex {
namespace {

using std::filesystem::exists;
using std::filesystem::path;
using test::MimeFolders;
using test::ProgramResult;

// Runs the built Tolvex with private MIME folders and a PATH of its own choosing.
class TolvexProgram {
public:
    // Both folders must exist before AddStandInInstaller writes into them; create_directories
    // leaves existing folders as they are.
    TolvexProgram() {
        std::filesystem::create_directories(BinFolder());
        std::filesystem::create_directories(RecordFolder());
    }

    const MimeFolders& Folders() const { return m_folders; }
    path BinFolder() const { return m_folders.Root() / "bin"; }
    path RecordFolder() const { return m_folders.Root() / "record"; }
    path InstallerArguments() const { return RecordFolder() / "arguments"; }
    path InstallerDone() const { return RecordFolder() / "done"; }

    void AddStandInInstaller(int exitCode = 0) const {
        test::MakeStandInInstaller(BinFolder(), RecordFolder(), exitCode);
    }

    // PATH holds the private bin folder and the system folders the stand-in needs.
    ProgramResult Run() const { return RunWithPath(BinFolder().string() + ":/usr/bin:/bin"); }

    // PATH is added after the folders' own variables. RunProgram is given output.txt under the
    // private root to hold the child's output.
    ProgramResult RunWithPath(const std::string& pathVariable) const {
        std::vector<std::string> environment = m_folders.ChildEnvironment();
        environment.push_back("PATH=" + pathVariable);
        return test::RunProgram(TOLVEX_PROGRAM, environment, m_folders.Root() / "output.txt");
    }

private:
    MimeFolders m_folders;
};

// Every outcome, whether or not an installer runs or fails, must look the same from outside: a
// normal exit, code 0 and no text.
void ExpectSilentSuccess(const ProgramResult& result) {
    EXPECT_TRUE(result.exitedNormally);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "") << "Tolvex must show no message";
}

// build fills the MIME folders before the run. installerRuns tells whether that database must lead
// to the installer being started.
struct RunCase {
    const char* name;
    std::function<void(const MimeFolders&)> build;
    bool installerRuns;
};
// Names the case in test listings and failure messages.
void PrintTo(const RunCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class TolvexRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(TolvexRunTest, RunsTheInstallerOnlyWhenChmIsNotRegistered) {
    TolvexProgram tolvex;
    GetParam().build(tolvex.Folders());
    tolvex.AddStandInInstaller();

    const ProgramResult result = tolvex.Run();

    ExpectSilentSuccess(result);
    if (GetParam().installerRuns) {
        // The arguments file must hold exactly "1\n/Q\n". The done marker shows that Tolvex waited
        // for the installer to finish rather than ending right after starting it.
        EXPECT_EQ(test::ReadTextFile(tolvex.InstallerArguments()), "1\n/Q\n");
        EXPECT_TRUE(exists(tolvex.InstallerDone())) << "Tolvex ended before the installer";
    } else {
        EXPECT_FALSE(exists(tolvex.InstallerArguments())) << "the installer was started";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Databases, TolvexRunTest,
    ::testing::Values(RunCase{"ChmListedInDataHome",
                              [](const MimeFolders& f) { f.ListChm(f.DataHome()); }, false},
                      RunCase{"ChmListedInUpperCase",
                              [](const MimeFolders& f) { f.ListChm(f.DataDirA(), "*.CHM"); },
                              false},
                      RunCase{"ChmListedInLastDataDir",
                              [](const MimeFolders& f) { f.ListChm(f.DataDirB()); }, false},
                      RunCase{"ChmListedWithUnreadableDefaultValue",
                              [](const MimeFolders& f) {
                                  // The *.chm entry is written with a default type of 300
                                  // characters. The case expects the entry still to count as
                                  // registered.
                                  f.ListChm(f.DataHome(), "*.chm",
                                            "application/" + std::string(300, 'x'));
                              },
                              false},
                      RunCase{"OtherTypesOnly",
                              [](const MimeFolders& f) {
                                  // Globs files exist in two folders but list no *.chm, so the
                                  // installer must run.
                                  f.ListWithoutChm(f.DataHome());
                                  f.ListWithoutChm(f.DataDirB());
                              },
                              true},
                      RunCase{"NoGlobsFileAnywhere", [](const MimeFolders&) {}, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// PATH lacks /usr/bin and /bin here and holds either the empty bin folder or a folder that does
// not exist, so no installer can be found. Tolvex must still end silently.
TEST(TolvexProgramTest, EndsWhenNoInstallerIsOnPath) {
    TolvexProgram tolvex;
    tolvex.Folders().ListWithoutChm(tolvex.Folders().DataHome());

    ExpectSilentSuccess(tolvex.RunWithPath(tolvex.BinFolder().string()));
    ExpectSilentSuccess(tolvex.RunWithPath((tolvex.Folders().Root() / "missing").string()));
}

TEST(TolvexProgramTest, EndsWhenTheInstallerCannotBeExecuted) {
    TolvexProgram tolvex;
    tolvex.AddStandInInstaller();
    // Only owner read and write are kept: the file is on PATH but has no execute bit, so starting
    // it fails and no arguments file is written.
    std::filesystem::permissions(tolvex.BinFolder() / "hhupd.exe",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write);

    ExpectSilentSuccess(tolvex.Run());
    EXPECT_FALSE(exists(tolvex.InstallerArguments()));
}

TEST(TolvexProgramTest, IgnoresAFailingInstallerButWaitsForIt) {
    TolvexProgram tolvex;
    // Exit code 3 from the installer must turn into neither Tolvex's exit code nor a message.
    tolvex.AddStandInInstaller(3);

    ExpectSilentSuccess(tolvex.Run());
    EXPECT_TRUE(exists(tolvex.InstallerDone())) << "Tolvex ended before the installer";
}

} // namespace
} // namespace tolvex
