#pragma once

#include <cstddef>
#include <string>

namespace tolvex {

struct RegistryKeyNode;

// A handle to an open key of the classes root; nullptr stands for no key.
using RegKeyHandle = RegistryKeyNode*;

// The registry's classes root, read from the shared MIME database: the root has one
// sub-key per extension that a globs2 file lists ("*.chm" gives ".chm", names compared
// without regard to case), whose default value is the MIME type listed for it. Opening the
// root takes a snapshot of the database; the root cannot be opened when no globs2 file is
// readable. Used from one thread only.
class ClassesRegistry {
public:
    // The predefined handle of the classes root. It is always valid and never closed.
    static RegKeyHandle ClassesRoot();

    // Opens the sub-key `subKey` of `parent` for reading, or, with an empty name, a new handle
    // to `parent` itself. Returns nullptr when the key does not exist or cannot be opened.
    // The caller closes the handle with CloseKey.
    static RegKeyHandle OpenKey(RegKeyHandle parent, const std::string& subKey);

    // Reads the default value of the sub-key `subKey` of `parent` into `value`. Fails when the
    // key cannot be opened or the text and its terminating NUL need more than `bufferSize`
    // bytes; `value` is left unchanged then.
    static bool QueryDefaultValue(RegKeyHandle parent, const std::string& subKey,
                                  std::string& value, std::size_t bufferSize);

    // Closes a handle from OpenKey. Returns false, doing nothing, for a handle that is not
    // open (already closed, or never opened); closing the predefined root succeeds and does
    // nothing.
    static bool CloseKey(RegKeyHandle key);

    // Whether `key` is a handle from OpenKey that has not been closed yet.
    static bool IsHandleOpen(RegKeyHandle key);

    // How many handles from OpenKey are open now.
    static std::size_t OpenHandleCount();
};

} // namespace tolvex
