/*
 * Tests the INI text layer and the settings store built on it. IniFile parses text, finds keys,
 * sets values and serializes the result while keeping lines it does not understand. SettingsStore
 * reads the file at its path, parses integers, gives defaults for missing keys and writes each
 * change back to disk. Each test makes its own TempTree, so no file outlives its test; the last
 * test changes the process environment and then sets the saved values back.
 */
#include "app/SettingsStore.h"
#include "app/IniFile.h"
#include "app/StringTable.h"
#include "support/SessionFixture.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace zuzozav::test {
namespace {

// Forwards to ReadFile so these tests read files the same way the other test files do.
std::string readAll(const std::string& path) {
    return ReadFile(path);
}

// Binary mode writes "\r\n" and raw bytes exactly as given, with no translation.
void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(IniFileTest, FindsSectionsAndKeysWithoutRegardToCaseFirstMatchWinning) {
    IniFile ini;
    // "options" and "OPTIONS" both match "Options", but only the first such section is searched,
    // and its first ExportData wins, trimmed to "0". AutoView sits only in the second one, so it
    // is not found. Quotes are dropped while the spaces inside them stay.
    ini.parse("; comment\n[options]\nexportdata = 0 \nExportData=1\n[OPTIONS]\nAutoView=0\n"
              "[Other]\nQuoted=\"  padded \"\n");
    EXPECT_EQ(ini.find("Options", "ExportData"), "0");
    EXPECT_FALSE(ini.find("Options", "AutoView")); // only the first section counts
    EXPECT_EQ(ini.find("other", "quoted"), "  padded ");
    EXPECT_FALSE(ini.find("Missing", "Key"));
}

TEST(IniFileTest, AddsKeysAtTheEndOfTheirSectionAndSectionsAtTheEndKeepingOtherLines) {
    IniFile ini;
    ini.parse("; keep me\n[A]\nx=1\ngarbage line\n\n[B]\ny=2\n");
    // "a" finds [A] whatever the case. The new key goes after the section's last non-blank line,
    // so after "garbage line" and before the blank line. "X" replaces x in place under the new
    // spelling, and [C] is added at the end.
    ini.set("a", "z", "3");
    ini.set("A", "X", "9");
    ini.set("C", "w", "4");
    EXPECT_EQ(ini.serialize(), "; keep me\n[A]\nX=9\ngarbage line\nz=3\n\n[B]\ny=2\n[C]\nw=4\n");
}

TEST(IniFileTest, KeepsWindowsLineEnds) {
    IniFile ini;
    ini.parse("[A]\r\nx=1\r\n");
    EXPECT_EQ(ini.find("A", "x"), "1");
    // The added line takes the file's own "\r\n" ending.
    ini.set("A", "y", "2");
    EXPECT_EQ(ini.serialize(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST(SettingsStoreTest, ParsesIntegersAsTheProfileFunctionsDo) {
    const struct {
        const char* text;
        // Leading spaces and one sign are accepted, and digits are read up to the first non-digit.
        // "0x10" stops at the x and gives 0, and values past the int range clamp to INT_MAX or
        // INT_MIN.
        int value;
    } cases[] = {{"12", 12},
                 {"-7", -7},
                 {"+5", 5},
                 {"  3", 3},
                 {"42abc", 42},
                 {"abc", 0},
                 {"", 0},
                 {"-", 0},
                 {"0x10", 0},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsStore::ParseProfileInt(c.text), c.value) << "text '" << c.text << "'";
    }
}

TEST(SettingsStoreTest, MissingStoreGivesEveryGetterDefault) {
    TempTree tree;
    // The folder "none" does not exist, so nothing is read and each getter returns its own
    // default. Several defaults are 1, not 0.
    const SettingsStore store(tree.path("none/zuzozav.INI"));
    EXPECT_EQ(store.GetExportData(), 1);
    EXPECT_EQ(store.GetAutoView(), 1);
    EXPECT_EQ(store.GetFormatFileSize(), 1);
    EXPECT_EQ(store.GetExcludeEmptyFolders(), 0);
    EXPECT_EQ(store.GetOutputFormat(), 0);
    EXPECT_EQ(store.GetProcessType(), 1);
    EXPECT_EQ(store.GetDirectoryOnly(), 0);
    EXPECT_EQ(store.GetExcludeHiddenSystemInfo(), 1);
    EXPECT_EQ(store.GetExcludeSubFolders(), 0);
    EXPECT_EQ(store.GetMultipleZuzozav(), 0);
    EXPECT_EQ(store.GetDefaultDir(), "");
}

TEST(SettingsStoreTest, WritesReachTheFileAtOnceAndReadBack) {
    TempTree tree;
    // The folders config/deeper are missing; the first write makes them.
    const std::string path = tree.path("config/deeper/zuzozav.INI");
    SettingsStore store(path);
    EXPECT_TRUE(store.WriteProfileInt("Zuzozav Options", "ZuzozavNumber", 12));
    EXPECT_TRUE(store.WriteProfileInt("Zuzozav Options", "MediaNumber", -3));
    // Keys appear in the order they were written, under one section header.
    EXPECT_EQ(readAll(path), "[Zuzozav Options]\nZuzozavNumber=12\nMediaNumber=-3\n");
    const SettingsStore reread(path);
    // A fresh store reads the file back, matching section and key without regard to case.
    EXPECT_EQ(reread.GetProfileInt("zuzozav options", "mediaNUMBER", 0), -3);
}

TEST(SettingsStoreTest, HandEditedValuesReadSensibly) {
    TempTree tree;
    const std::string path = tree.path("zuzozav.INI");
    // The garbage line before any section is ignored. "no" parses as 0, and the 5000-character
    // value is cut to 4095 characters.
    writeAll(path, "\x01\xff garbage\n[Options]\nProcessType=7\nOutputFormat=2\nExportData=no\n"
                   "[Zuzozav Options]\nMediaType=" +
                       std::string(5000, 'x') + "\n");
    const SettingsStore store(path);
    EXPECT_EQ(store.GetProcessType(), 1); // only 0 selects the report
    EXPECT_EQ(store.GetOutputFormat(), 2);
    EXPECT_EQ(store.GetExportData(), 0);
    EXPECT_EQ(store.GetProfileString("Zuzozav Options", "MediaType").size(), 4095u);
}

TEST(SettingsStoreTest, SetDefaultDirKeepsTheFolderWithItsSlash) {
    TempTree tree;
    SettingsStore store(tree.path("zuzozav.INI"));
    // Everything up to and including the last slash is kept. A name with no slash is kept whole.
    store.SetDefaultDir("/home/user/Exports/Export1.txt");
    EXPECT_EQ(store.GetDefaultDir(), "/home/user/Exports/");
    store.SetDefaultDir("Export1.txt");
    EXPECT_EQ(store.GetDefaultDir(), "Export1.txt");
}

TEST(SettingsStoreTest, FailedWriteIsReportedAndLeavesNoHalfWrittenFile) {
    TempTree tree;
    tree.file("blocker");
    // Because the parent is a plain file, the write fails and returns false. The handler is called
    // exactly once, with the path in its message.
    SettingsStore store(tree.path("blocker/zuzozav.INI")); // the folder is a file
    std::vector<std::string> reports;
    store.setWriteFailureHandler([&](const std::string& message) { reports.push_back(message); });
    EXPECT_FALSE(store.WriteProfileInt("Options", "ExportData", 0));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(tree.path("blocker/zuzozav.INI")), std::string::npos) << reports[0];
    EXPECT_EQ(store.GetExportData(), 0); // the value holds for this run
}

TEST(SettingsStoreTest, WriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    TempTree tree;
    const std::string path = tree.path("zuzozav.INI");
    writeAll(path, "[Options]\nExportData=1\n; note\n");
    SettingsStore store(path);
    // The file is rewritten in full and the comment line survives. Only one entry is left in the
    // folder, so no temporary file remains.
    store.WriteProfileInt("Options", "ExportData", 0);
    EXPECT_EQ(readAll(path), "[Options]\nExportData=0\n; note\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tree.root())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(SettingsStoreTest, ReadOnlyStoreKeepsWritesInMemory) {
    TempTree tree;
    const std::string path = tree.path("zuzozav.INI");
    SettingsStore store(path);
    // In read-only mode a write still returns true and the value is held in memory, but no file is
    // created.
    store.setReadOnly(true);
    EXPECT_TRUE(store.WriteProfileInt("Options", "ProcessType", 0));
    EXPECT_EQ(store.GetProcessType(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SettingsStoreTest, LineBreakInAValueIsNotStored) {
    TempTree tree;
    SettingsStore store(tree.path("zuzozav.INI"));
    store.SetDefaultDir("/tmp/a/x.txt");
    // A value holding a line break is refused with false, and the earlier folder stays.
    EXPECT_FALSE(store.SetDefaultDir("/tmp/odd\nname/x.txt"));
    EXPECT_EQ(store.GetDefaultDir(), "/tmp/a/");
}

TEST(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
    // Both variables are saved first. With XDG_CONFIG_HOME set, the file goes directly under it;
    // once it is unset, the path falls back to HOME plus "/.config".
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/somewhere/config/zuzozav.INI");
    setenv("HOME", "/home/someone", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsStore::DefaultPath(), "/home/someone/.config/zuzozav.INI");
    if (old != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    }
    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace zuzozav::test
