// The option getters keep their values between reads; every write must be seen by the
// very next read, whoever writes and however the key is spelt.

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zuzozav::test {
namespace {

struct Getter {
    const char* name;
    unsigned sectionId;
    unsigned keyId;
    int (SettingsStore::*get)() const;
};

const Getter kGetters[] = {
    {"ExportData", IDS_OPTIONS_SECTION, IDS_KEY_EXPORT_DATA, &SettingsStore::GetExportData},
    {"AutoView", IDS_OPTIONS_SECTION, IDS_KEY_AUTO_VIEW, &SettingsStore::GetAutoView},
    {"FormatFileSize", IDS_OPTIONS_SECTION, IDS_KEY_FORMAT_FILE_SIZE,
     &SettingsStore::GetFormatFileSize},
    {"ExcludeEmptyFolders", IDS_OPTIONS_SECTION, IDS_KEY_EXCLUDE_EMPTY,
     &SettingsStore::GetExcludeEmptyFolders},
    {"OutputFormat", IDS_OPTIONS_SECTION, IDS_KEY_OUTPUT_FORMAT, &SettingsStore::GetOutputFormat},
    {"DirectoryOnly", IDS_OPTIONS_SECTION, IDS_KEY_DIRECTORY_ONLY,
     &SettingsStore::GetDirectoryOnly},
    {"ExcludeHiddenSystemInfo", IDS_OPTIONS_SECTION, IDS_KEY_EXCLUDE_HIDDEN,
     &SettingsStore::GetExcludeHiddenSystemInfo},
    {"ExcludeSubFolders", IDS_OPTIONS_SECTION, IDS_KEY_EXCLUDE_SUBFOLDERS,
     &SettingsStore::GetExcludeSubFolders},
    {"MultipleZuzozav", IDS_MEDIA_SECTION, IDS_KEY_MULTIPLE, &SettingsStore::GetMultipleZuzozav},
};

TEST(SettingsCacheTest, EveryGetterSeesTheNextWriteOfItsKey) {
    for (const bool readOnly : {false, true}) {
        TempTree tree;
        SettingsStore store(tree.path("zuzozav.INI"));
        store.setReadOnly(readOnly);
        for (const Getter& g : kGetters) {
            const std::string_view section = LoadString(g.sectionId);
            const std::string_view key = LoadString(g.keyId);
            (store.*g.get)(); // a first read, kept until the next write
            for (const int value : {7, 0, 1, -3}) {
                ASSERT_TRUE(store.WriteProfileInt(section, key, value)) << g.name;
                EXPECT_EQ((store.*g.get)(), value) << g.name << " read-only " << readOnly;
                EXPECT_EQ((store.*g.get)(), value) << g.name << " read again";
            }
            store.WriteProfileString(section, key, "");
            EXPECT_EQ((store.*g.get)(), 0) << g.name << " empty text reads 0";
        }
    }
}

TEST(SettingsCacheTest, WritesThroughOtherSpellingsAndPrimitivesAreSeen) {
    TempTree tree;
    SettingsStore store(tree.path("zuzozav.INI"));
    EXPECT_EQ(store.GetOutputFormat(), 0);
    store.WriteProfileString("OPTIONS", "outputformat", "1");
    EXPECT_EQ(store.GetOutputFormat(), 1);
    store.WriteProfileInt("options", "OUTPUTFORMAT", 0);
    EXPECT_EQ(store.GetOutputFormat(), 0);
    // A write of another key leaves this value as it is.
    store.WriteProfileInt("Options", "ProcessType", 0);
    EXPECT_EQ(store.GetOutputFormat(), 0);
    EXPECT_EQ(store.GetProcessType(), 0);
    // ProcessType: any value but 0 is the listing, also after a cached 0.
    store.WriteProfileInt("Options", "ProcessType", 5);
    EXPECT_EQ(store.GetProcessType(), 1);
    // A refused write (a line break) changes nothing.
    EXPECT_FALSE(store.WriteProfileString("Options", "ProcessType", "0\n"));
    EXPECT_EQ(store.GetProcessType(), 1);
    EXPECT_EQ(store.GetProfileInt("Options", "ProcessType", 9), 5);
}

TEST(SettingsCacheTest, MediaSectionWritesReachTheMultipleFlag) {
    TempTree tree;
    SettingsStore store(tree.path("zuzozav.INI"));
    EXPECT_EQ(store.GetMultipleZuzozav(), 0);
    store.WriteProfileInt(LoadString(IDS_MEDIA_SECTION), "multiplezuzozav", 1);
    EXPECT_EQ(store.GetMultipleZuzozav(), 1);
    // The same key name in another section is another setting.
    store.WriteProfileInt(LoadString(IDS_OPTIONS_SECTION), "MultipleZuzozav", 0);
    EXPECT_EQ(store.GetMultipleZuzozav(), 1);
}

TEST(SettingsCacheTest, AStoreReadsTheFileAsItIsWhenMade) {
    TempTree tree;
    const std::string path = tree.path("zuzozav.INI");
    std::ofstream(path) << "[Options]\nOutputFormat=1\n";
    SettingsStore first(path);
    EXPECT_EQ(first.GetOutputFormat(), 1);
    first.WriteProfileInt("Options", "OutputFormat", 0);
    SettingsStore second(path);
    EXPECT_EQ(second.GetOutputFormat(), 0);
}

} // namespace
} // namespace zuzozav::test
