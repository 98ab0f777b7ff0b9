/*
 * Checks an extension by opening its sub-key under a new handle to the classes root, then closing
 * both handles.
 */
#include "FileTypeRegistration.h"

#include "RegistryKey.h"
#include "TextCase.h"

namespace tolvex {

bool IsFileTypeRegistered(const std::string& extension) {
    CRegistryKey root(ClassesRegistry::ClassesRoot());

    std::string name = UpperCaseText(extension);
    // An empty extension becomes "." and "chm" becomes ".CHM".
    if (name.empty() || name.front() != '.') {
        name = "." + name;
    }

    bool registered = false;
    if (std::unique_ptr<CRegistryKey> key = root.OpenSubKey(name)) {
        key->Close();
        registered = true;
    }
    root.Close();
    return registered;
}

} // namespace tolvex
