/*
 * Tests CRegistryKey, which holds at most one ClassesRegistry handle together with a default
 * value. The fixture lists .chm in the data home and then takes the handle baseline.
 * OpenedSinceStart shows how many handles a test's keys have opened, and TearDown shows that
 * destruction, Close, Attach and Assign between them close every handle the test opened.
 */
#include "RegistryKey.h"

#include "EnvironmentOverride.h"
#include "MimeFolders.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

using test::EnvironmentOverride;
using test::MimeFolders;

// Each test starts with .chm and .txt listed and checks that it left no handle open.
class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folders.UseInThisProcess(m_environment);
        m_folders.ListChm(m_folders.DataHome());
        m_handlesBefore = ClassesRegistry::OpenHandleCount();
    }
    void TearDown() override {
        EXPECT_EQ(ClassesRegistry::OpenHandleCount(), m_handlesBefore) << "a handle was left open";
    }
    // The difference counts handles opened since SetUp that are still open.
    std::size_t OpenedSinceStart() const {
        return ClassesRegistry::OpenHandleCount() - m_handlesBefore;
    }

    MimeFolders m_folders;
    EnvironmentOverride m_environment;
    std::size_t m_handlesBefore = 0;
};

TEST_F(RegistryKeyTest, DefaultConstructedKeyIsClosedAndEmpty) {
    CRegistryKey key;
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.GetHandle(), nullptr);
    EXPECT_EQ(key.GetDefaultValue(), "");
}

// Constructing from a handle opens a new handle to it instead of keeping the given one. The root
// and the copy each add one handle, and each handle value differs.
TEST_F(RegistryKeyTest, ConstructorOpensANewHandleToTheParent) {
    CRegistryKey root(ClassesRegistry::ClassesRoot());
    ASSERT_TRUE(root.IsOpen());
    EXPECT_NE(root.GetHandle(), ClassesRegistry::ClassesRoot());
    EXPECT_EQ(OpenedSinceStart(), 1u);

    CRegistryKey copy(root.GetHandle());
    ASSERT_TRUE(copy.IsOpen());
    EXPECT_NE(copy.GetHandle(), root.GetHandle());
    EXPECT_EQ(OpenedSinceStart(), 2u);
}

// With the only globs2 file removed, the root cannot be opened. The constructor then leaves the
// key closed.
TEST_F(RegistryKeyTest, ConstructorLeavesTheKeyClosedWhenTheRootCannotBeOpened) {
    std::filesystem::remove(m_folders.DataHome() / "mime" / "globs2");
    CRegistryKey root(ClassesRegistry::ClassesRoot());
    EXPECT_FALSE(root.IsOpen());
    EXPECT_EQ(root.GetHandle(), nullptr);
}

// Open on a key that is already open returns true and opens no second handle.
TEST_F(RegistryKeyTest, OpenOnAnOpenKeyKeepsItsHandle) {
    CRegistryKey key;
    EXPECT_TRUE(key.Open(ClassesRegistry::ClassesRoot()));
    RegKeyHandle first = key.GetHandle();
    EXPECT_TRUE(key.Open(ClassesRegistry::ClassesRoot()));
    EXPECT_EQ(key.GetHandle(), first);
    EXPECT_EQ(OpenedSinceStart(), 1u);
}

// A second Close does nothing. After reopening, the destructor closes the new handle.
TEST_F(RegistryKeyTest, CloseAndDestructorCloseTheHandleOnce) {
    RegKeyHandle handle = nullptr;
    {
        CRegistryKey key(ClassesRegistry::ClassesRoot());
        handle = key.GetHandle();
        key.Close();
        EXPECT_FALSE(key.IsOpen());
        EXPECT_FALSE(ClassesRegistry::IsHandleOpen(handle));
        key.Close();
        EXPECT_TRUE(key.Open(ClassesRegistry::ClassesRoot()));
        handle = key.GetHandle();
    }
    EXPECT_FALSE(ClassesRegistry::IsHandleOpen(handle));
}

// Attach(nullptr) gives up the handle without closing it. The handle outlives the key, and the
// test closes it itself to keep the TearDown count.
TEST_F(RegistryKeyTest, DestroyingADetachedKeyClosesNothing) {
    RegKeyHandle handle = nullptr;
    {
        CRegistryKey key(ClassesRegistry::ClassesRoot());
        handle = key.GetHandle();
        key.Attach(nullptr);
        EXPECT_FALSE(key.IsOpen());
    }
    EXPECT_TRUE(ClassesRegistry::IsHandleOpen(handle));
    EXPECT_TRUE(ClassesRegistry::CloseKey(handle));
}

// Attach replaces the held handle without closing the old one. firstHandle stays open, and
// secondHandle is held by both keys for now.
TEST_F(RegistryKeyTest, AttachNeitherClosesNorReleasesAHeldHandle) {
    CRegistryKey first(ClassesRegistry::ClassesRoot());
    CRegistryKey second(ClassesRegistry::ClassesRoot());
    RegKeyHandle firstHandle = first.GetHandle();
    RegKeyHandle secondHandle = second.GetHandle();

    first.Attach(secondHandle);
    EXPECT_EQ(first.GetHandle(), secondHandle);
    EXPECT_TRUE(ClassesRegistry::IsHandleOpen(firstHandle));

    second.Attach(nullptr); // first now owns secondHandle alone
    // firstHandle now belongs to no key, so the test closes it. first's destructor closes
    // secondHandle once.
    EXPECT_TRUE(ClassesRegistry::CloseKey(firstHandle));
}

// GetDefaultValue returns a copy, so changing that copy leaves the key unchanged.
TEST_F(RegistryKeyTest, DefaultValueIsSetAndCopied) {
    CRegistryKey key;
    key.SetDefaultValue("type/one");
    std::string copy = key.GetDefaultValue();
    copy += "changed";
    EXPECT_EQ(key.GetDefaultValue(), "type/one");
    key.SetDefaultValue("");
    EXPECT_EQ(key.GetDefaultValue(), "");
}

// Assign closes the target's own handle, then holds the very handle of the source without opening
// a new one, and takes the source's default value.
TEST_F(RegistryKeyTest, AssignClosesOwnHandleThenSharesTheOther) {
    CRegistryKey target(ClassesRegistry::ClassesRoot());
    target.SetDefaultValue("old");
    RegKeyHandle oldHandle = target.GetHandle();
    CRegistryKey source(ClassesRegistry::ClassesRoot());
    source.SetDefaultValue("new");

    target.Assign(source);
    EXPECT_FALSE(ClassesRegistry::IsHandleOpen(oldHandle));
    EXPECT_EQ(target.GetHandle(), source.GetHandle());
    EXPECT_EQ(target.GetDefaultValue(), "new");
    EXPECT_TRUE(source.IsOpen()) << "Assign must not detach the source";
    // After detaching the source, only target owns the shared handle, which is closed once, at
    // target's destruction. The count shows that single shared handle.
    source.Attach(nullptr);
    EXPECT_EQ(OpenedSinceStart(), 1u);
}

// A closed source leaves the target closed with an empty value. TearDown shows that the target's
// old handle was closed.
TEST_F(RegistryKeyTest, AssignOfAClosedKeyLeavesAClosedKey) {
    CRegistryKey target(ClassesRegistry::ClassesRoot());
    CRegistryKey closed;
    target.Assign(closed);
    EXPECT_FALSE(target.IsOpen());
    EXPECT_EQ(target.GetDefaultValue(), "");
}

// Self-assignment must not close the handle it is about to share.
TEST_F(RegistryKeyTest, AssignToItselfKeepsTheHandle) {
    CRegistryKey key(ClassesRegistry::ClassesRoot());
    RegKeyHandle handle = key.GetHandle();
    key.Assign(key);
    EXPECT_EQ(key.GetHandle(), handle);
    EXPECT_TRUE(ClassesRegistry::IsHandleOpen(handle));
}

// A key that was never opened, and a key closed after opening, both give null and open nothing.
TEST_F(RegistryKeyTest, OpenSubKeyOnAClosedKeyReturnsNull) {
    CRegistryKey closed;
    EXPECT_EQ(closed.OpenSubKey(".chm"), nullptr);
    EXPECT_EQ(OpenedSinceStart(), 0u);

    CRegistryKey detached(ClassesRegistry::ClassesRoot());
    detached.Close();
    EXPECT_EQ(detached.OpenSubKey(".chm"), nullptr);
}

// The name matches in any case. The returned key owns its handle, which is closed when the
// unique_ptr is reset, and it carries the type as its default value.
TEST_F(RegistryKeyTest, OpenSubKeyReturnsAnOwnedKeyWithItsDefaultValue) {
    CRegistryKey root(ClassesRegistry::ClassesRoot());
    std::unique_ptr<CRegistryKey> key = root.OpenSubKey(".CHM");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->IsOpen());
    EXPECT_TRUE(ClassesRegistry::IsHandleOpen(key->GetHandle()));
    EXPECT_EQ(key->GetDefaultValue(), test::kChmType);
    EXPECT_EQ(OpenedSinceStart(), 2u) << "only the root and the sub-key may be open";
    RegKeyHandle handle = key->GetHandle();
    key.reset();
    EXPECT_FALSE(ClassesRegistry::IsHandleOpen(handle));
}

// ".doc" is not listed and "chm" lacks the dot. Neither opens, and only the root's handle remains.
TEST_F(RegistryKeyTest, OpenSubKeyOfAMissingKeyReturnsNullAndLeavesNothingOpen) {
    CRegistryKey root(ClassesRegistry::ClassesRoot());
    EXPECT_EQ(root.OpenSubKey(".doc"), nullptr);
    EXPECT_EQ(root.OpenSubKey("chm"), nullptr);
    EXPECT_EQ(OpenedSinceStart(), 1u);
}

// 259 characters plus the terminator fill a buffer of 260, so they fit. One character more makes
// the value unreadable: the key still opens, but its value reads as empty.
TEST_F(RegistryKeyTest, OverlongDefaultValueReadsAsEmpty) {
    const std::string longest(259, 't');
    m_folders.WriteGlobs(m_folders.DataHome(),
                         {"50:" + longest + ":*.fit", "50:" + longest + "t:*.big"});
    CRegistryKey root(ClassesRegistry::ClassesRoot());
    std::unique_ptr<CRegistryKey> fits = root.OpenSubKey(".fit");
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->GetDefaultValue(), longest);
    std::unique_ptr<CRegistryKey> big = root.OpenSubKey(".big");
    ASSERT_NE(big, nullptr) << "the key exists even when its value cannot be read";
    EXPECT_EQ(big->GetDefaultValue(), "");
}

} // namespace
} // namespace tolvex
