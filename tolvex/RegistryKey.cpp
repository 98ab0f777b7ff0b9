#include "RegistryKey.h"

namespace tolvex {

namespace {

// The default value is read into a buffer of this many bytes, its NUL included; a longer
// value reads as empty text.
constexpr std::size_t kValueBufferSize = 260;

} // namespace

CRegistryKey::CRegistryKey(RegKeyHandle parent) {
    Open(parent);
}

CRegistryKey::~CRegistryKey() {
    Close();
}

bool CRegistryKey::Open(RegKeyHandle parent) {
    if (!IsOpen()) {
        m_hKey = ClassesRegistry::OpenKey(parent, std::string());
    }
    return IsOpen();
}

void CRegistryKey::Close() {
    if (IsOpen()) {
        ClassesRegistry::CloseKey(m_hKey);
        m_hKey = nullptr;
    }
}

CRegistryKey& CRegistryKey::Assign(const CRegistryKey& other) {
    // Closing first would lose the handle that is about to be taken.
    if (&other == this) {
        return *this;
    }
    Close();
    m_hKey = other.m_hKey;
    m_strDefaultValue = other.m_strDefaultValue;
    return *this;
}

std::unique_ptr<CRegistryKey> CRegistryKey::OpenSubKey(const std::string& name) const {
    if (!IsOpen()) {
        return nullptr;
    }
    RegKeyHandle handle = ClassesRegistry::OpenKey(m_hKey, name);
    if (handle == nullptr) {
        return nullptr;
    }
    CRegistryKey local;
    local.Attach(handle);

    std::string value;
    if (!ClassesRegistry::QueryDefaultValue(m_hKey, name, value, kValueBufferSize)) {
        value.clear();
    }
    local.SetDefaultValue(value);

    auto key = std::make_unique<CRegistryKey>();
    key->Assign(local);
    local.Attach(nullptr);
    return key;
}

} // namespace tolvex
