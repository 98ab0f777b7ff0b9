/*
 * Tests ClassesRegistry, which presents the globs2 files of the XDG data folders as a root key
 * with one sub-key per extension. The tests cover opening keys, reading a key's default value into
 * a bounded buffer, and closing handles. SetUp points the XDG variables at a private MimeFolders
 * set, and each test writes whichever globs2 file it needs. SetUp also takes ClassesRegistry's
 * count of open handles, and TearDown compares against it, so every handle a test opens must also
 * be closed by that test.
 */
#include "ClassesRegistry.h"

#include "EnvironmentOverride.h"
#include "MimeFolders.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

using test::EnvironmentOverride;
using test::MimeFolders;

// m_environment is declared after m_folders, so it is destroyed first: the variables are put back
// before the temporary folders they point at are removed.
class ClassesRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folders.UseInThisProcess(m_environment);
        // The baseline is taken after the environment is set, so handles that were open before
        // this test do not count against it.
        m_handlesBefore = ClassesRegistry::OpenHandleCount();
    }
    void TearDown() override {
        EXPECT_EQ(ClassesRegistry::OpenHandleCount(), m_handlesBefore) << "a handle was left open";
    }

    MimeFolders m_folders;
    EnvironmentOverride m_environment;
    std::size_t m_handlesBefore = 0;
};

// No globs2 file is written, so the root cannot be opened at all: not with an empty name and not
// with an extension.
TEST_F(ClassesRegistryTest, RootCannotBeOpenedWithoutAGlobsFile) {
    EXPECT_EQ(ClassesRegistry::OpenKey(ClassesRegistry::ClassesRoot(), ""), nullptr);
    EXPECT_EQ(ClassesRegistry::OpenKey(ClassesRegistry::ClassesRoot(), ".chm"), nullptr);
}

TEST_F(ClassesRegistryTest, ExtensionKeyOpensInAnyCaseAndHoldsTheType) {
    // The listing goes into an XDG_DATA_DIRS entry rather than the data home, so the data dirs are
    // searched as well.
    m_folders.ListChm(m_folders.DataDirA());
    RegKeyHandle root = ClassesRegistry::OpenKey(ClassesRegistry::ClassesRoot(), "");
    ASSERT_NE(root, nullptr);
    for (const char* name : {".chm", ".CHM", ".cHm"}) {
        SCOPED_TRACE(name);
        RegKeyHandle key = ClassesRegistry::OpenKey(root, name);
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(ClassesRegistry::IsHandleOpen(key));
        std::string value;
        // QueryDefaultValue takes a parent and a sub-key name, here the root with the extension.
        // The buffer is 260, terminator included.
        EXPECT_TRUE(ClassesRegistry::QueryDefaultValue(root, name, value, 260));
        EXPECT_EQ(value, test::kChmType);
        EXPECT_TRUE(ClassesRegistry::CloseKey(key));
        // Once CloseKey succeeds, the same handle value reports as closed.
        EXPECT_FALSE(ClassesRegistry::IsHandleOpen(key));
    }
    EXPECT_TRUE(ClassesRegistry::CloseKey(root));
}

TEST_F(ClassesRegistryTest, MissingKeysDoNotOpen) {
    m_folders.ListWithoutChm(m_folders.DataHome());
    RegKeyHandle root = ClassesRegistry::OpenKey(ClassesRegistry::ClassesRoot(), "");
    ASSERT_NE(root, nullptr);
    // Each of these is refused: a name without the dot, a name in another case while .chm itself
    // is not listed, and a backslash path that asks for a sub-key of an extension key.
    for (const char* name : {".chm", "chm", "CHM", ".txt\\shell"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ClassesRegistry::OpenKey(root, name), nullptr);
        // The preset value shows that a failed query leaves its output untouched.
        std::string value = "unchanged";
        EXPECT_FALSE(ClassesRegistry::QueryDefaultValue(root, name, value, 260));
        EXPECT_EQ(value, "unchanged");
    }
    // Extension keys have no sub-keys; an empty name opens the key itself again.
    RegKeyHandle text = ClassesRegistry::OpenKey(root, ".txt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ClassesRegistry::OpenKey(text, ".chm"), nullptr);
    RegKeyHandle again = ClassesRegistry::OpenKey(text, "");
    ASSERT_NE(again, nullptr);
    // Reopening with an empty name yields a second, distinct handle, so both handles must be
    // closed.
    EXPECT_NE(again, text);
    std::string value;
    EXPECT_TRUE(ClassesRegistry::QueryDefaultValue(again, "", value, 260));
    EXPECT_EQ(value, "text/plain");
    EXPECT_TRUE(ClassesRegistry::CloseKey(again));
    EXPECT_TRUE(ClassesRegistry::CloseKey(text));
    EXPECT_TRUE(ClassesRegistry::CloseKey(root));
}

// A 259-character type plus its terminator needs exactly 260 and fits. The 260-character type
// needs 261 and is refused, with the output left as it was.
TEST_F(ClassesRegistryTest, DefaultValueMustFitTheBufferWithItsTerminator) {
    const std::string fits(259, 'x');
    m_folders.WriteGlobs(m_folders.DataHome(), {"50:" + fits + ":*.fit", "50:" + fits + "y:*.big"});
    std::string value = "unchanged";
    EXPECT_TRUE(
        ClassesRegistry::QueryDefaultValue(ClassesRegistry::ClassesRoot(), ".fit", value, 260));
    EXPECT_EQ(value, fits);
    value = "unchanged";
    EXPECT_FALSE(
        ClassesRegistry::QueryDefaultValue(ClassesRegistry::ClassesRoot(), ".big", value, 260));
    EXPECT_EQ(value, "unchanged");
}

TEST_F(ClassesRegistryTest, ClosingTwiceOrClosingNothingIsRefused) {
    m_folders.ListChm(m_folders.DataHome());
    RegKeyHandle root = ClassesRegistry::OpenKey(ClassesRegistry::ClassesRoot(), "");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(ClassesRegistry::CloseKey(root));
    // A second close of the same handle fails, and so does closing null. A closed handle cannot
    // serve as a parent.
    EXPECT_FALSE(ClassesRegistry::CloseKey(root));
    EXPECT_FALSE(ClassesRegistry::CloseKey(nullptr));
    EXPECT_EQ(ClassesRegistry::OpenKey(root, ".chm"), nullptr) << "a closed handle opened a key";
    EXPECT_EQ(ClassesRegistry::OpenKey(nullptr, ".chm"), nullptr);
}

// Closing the predefined root reports success, yet the root keeps working afterwards as the parent
// of the next OpenKey.
TEST_F(ClassesRegistryTest, PredefinedRootIsNeverClosed) {
    m_folders.ListChm(m_folders.DataHome());
    EXPECT_TRUE(ClassesRegistry::CloseKey(ClassesRegistry::ClassesRoot()));
    RegKeyHandle key = ClassesRegistry::OpenKey(ClassesRegistry::ClassesRoot(), ".chm");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(ClassesRegistry::CloseKey(key));
}

} // namespace
} // namespace tolvex
