#pragma once

#include "ClassesRegistry.h"

#include <memory>
#include <string>

namespace tolvex {

// Owner of one open key of the classes root, with the text of its default value.
// Exactly one CRegistryKey closes a given handle: Attach and Assign copy a handle without
// closing the source's, so whoever hands a handle over detaches the source afterwards with
// Attach(nullptr).
class CRegistryKey {
public:
    // A closed key with an empty default value.
    CRegistryKey() = default;
    // Opens a new handle to `parent` itself (see Open).
    explicit CRegistryKey(RegKeyHandle parent);
    // Closes the key if it is open.
    virtual ~CRegistryKey();

    // Copying would give one handle two owners.
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    bool IsOpen() const { return m_hKey != nullptr; }

    // If not open yet, opens a new read handle to `parent` itself; on failure the key stays
    // closed. Returns IsOpen().
    bool Open(RegKeyHandle parent);

    // Closes the handle if one is held.
    void Close();

    // Takes `key` as this object's handle. A handle already held is neither closed nor
    // released: Attach(nullptr) detaches it.
    void Attach(RegKeyHandle key) { m_hKey = key; }

    RegKeyHandle GetHandle() const { return m_hKey; }

    std::string GetDefaultValue() const { return m_strDefaultValue; }
    void SetDefaultValue(const std::string& value) { m_strDefaultValue = value; }

    // Closes this key if open, then takes the other key's handle and default-value text. The
    // other key keeps holding the handle until it is detached.
    CRegistryKey& Assign(const CRegistryKey& other);

    // Opens the sub-key `name` for reading, with its default value read. Returns nullptr when
    // this key is closed (the registry is not touched then) or the sub-key cannot be opened.
    std::unique_ptr<CRegistryKey> OpenSubKey(const std::string& name) const;

private:
    RegKeyHandle m_hKey = nullptr;
    std::string m_strDefaultValue;
};

} // namespace tolvex
