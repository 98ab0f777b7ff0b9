#pragma once

#include "app/SettingsStore.h"
#include "platform/PosixLocaleText.h"
#include "session/CatalogueSession.h"
#include "support/FaultyFileSystem.h"
#include "support/LocaleScope.h"
#include "support/ScriptedPrompts.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zuzozav::test {

/// A catalogue session on a real temporary tree, in C.UTF-8 and UTC, with a settings
/// store in the tree and scripted answers.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture();

    /// Sets an "Options" key in the store.
    void setOption(unsigned keyId, int value);
    /// Drops paths given relative to the tree.
    void drop(const std::vector<std::string>& relativePaths);
    /// The export file's bytes after exporting to a file in the tree.
    std::string exportToFile(const std::string& name = "out.txt");
    /// Reads a whole file.
    static std::string readFile(const std::string& path);
    /// The paths of the folder records, in list order.
    std::vector<std::string> recordPaths() const;
    /// root's path as it appears upper-cased in records.
    std::string upperRoot() const;

    LocaleScope locale{"C.UTF-8"};
    TempTree tree;
    SettingsStore store;
    ScriptedPrompts prompts;
    FaultyFileSystem fileSystem; ///< the real one, until a test sets faults
    PosixLocaleText localeText;
    std::unique_ptr<CatalogueSession> session;
};

} // namespace zuzozav::test
