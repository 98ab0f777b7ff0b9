/*
 * Checks IsFileTypeRegistered for .chm against several globs2 layouts. A parameterised test asks
 * five spellings of the extension against each database case, expecting every spelling to give the
 * case's answer and no handle to be left open. An edge test then shows that only the whole
 * extension is accepted.
 */
#include "FileTypeRegistration.h"

#include "ClassesRegistry.h"
#include "EnvironmentOverride.h"
#include "MimeFolders.h"

#include <functional>
#include <gtest/gtest.h>

namespace tolvex {
namespace {

using test::EnvironmentOverride;
using test::MimeFolders;

// One database layout: a name for listings, a builder that writes globs2 files into the folders,
// and whether .chm should count as registered.
struct DatabaseCase {
    const char* name;
    std::function<void(const MimeFolders&)> build;
    bool registered;
};
// Names the case in test listings and failure messages.
void PrintTo(const DatabaseCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FileTypeRegistrationTest : public ::testing::TestWithParam<DatabaseCase> {};

TEST_P(FileTypeRegistrationTest, EverySpellingOfTheExtensionGivesTheSameAnswer) {
    MimeFolders folders;
    EnvironmentOverride environment;
    folders.UseInThisProcess(environment);
    // The builder runs after the environment points at the folders. The handle baseline is taken
    // after it.
    GetParam().build(folders);
    const std::size_t handlesBefore = ClassesRegistry::OpenHandleCount();

    for (const char* extension : {"chm", ".chm", "CHM", ".CHM", "cHm"}) {
        EXPECT_EQ(IsFileTypeRegistered(extension), GetParam().registered)
            << "extension \"" << extension << "\"";
    }
    EXPECT_EQ(ClassesRegistry::OpenHandleCount(), handlesBefore) << "a handle was left open";
}

INSTANTIATE_TEST_SUITE_P(
    Databases, FileTypeRegistrationTest,
    ::testing::Values(
        DatabaseCase{"ListedInDataHome", [](const MimeFolders& f) { f.ListChm(f.DataHome()); },
                     true},
        DatabaseCase{"ListedInUpperCase",
                     [](const MimeFolders& f) { f.ListChm(f.DataDirA(), "*.CHM"); }, true},
        DatabaseCase{"ListedInLastDataDir",
                     [](const MimeFolders& f) {
                         f.ListWithoutChm(f.DataHome());
                         f.ListChm(f.DataDirB());
                     },
                     true},
        DatabaseCase{"ListedWithUnreadableDefaultValue",
                     [](const MimeFolders& f) {
                         // The type is longer than the 260-character buffer of a default value,
                         // yet this case expects true. Registration must therefore not depend on
                         // reading the value.
                         f.ListChm(f.DataHome(), "*.chm", "application/" + std::string(300, 'x'));
                     },
                     true},
        DatabaseCase{"OtherTypesOnly", [](const MimeFolders& f) { f.ListWithoutChm(f.DataHome()); },
                     false},
        DatabaseCase{"NoGlobsFileAnywhere", [](const MimeFolders&) {}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FileTypeRegistrationEdgeTest, OnlyTheWholeExtensionCounts) {
    MimeFolders folders;
    EnvironmentOverride environment;
    folders.UseInThisProcess(environment);
    folders.ListChm(folders.DataHome());
    // A leading dot is accepted once, as the other test shows. A doubled dot, a trailing dot, a
    // shorter or longer name, the glob text itself and empty input are all refused.
    for (const char* extension : {"", ".", "ch", "xchm", "chm.", "..chm", "*.chm"}) {
        EXPECT_FALSE(IsFileTypeRegistered(extension)) << "extension \"" << extension << "\"";
    }
    // ".txt" comes from the common types that ListChm also writes. This shows the database did
    // load, so the refusals above come from the names alone.
    EXPECT_TRUE(IsFileTypeRegistered("txt"));
}

} // namespace
} // namespace tolvex
