#include "ClassesRegistry.h"

#include "MimeGlobDatabase.h"

#include <memory>
#include <set>

namespace tolvex {

// One open key: the root (no extension) or one extension key under it.
struct RegistryKeyNode {
    std::shared_ptr<const MimeGlobDatabase> database; // null only for the predefined root
    std::string extension;
    std::string defaultValue;
};

namespace {

RegistryKeyNode predefinedRoot;

// Every handle handed out by OpenKey and not closed yet, so that a stale or doubled close is
// refused instead of freeing a node twice.
std::set<RegKeyHandle>& OpenHandles() {
    static std::set<RegKeyHandle> handles;
    return handles;
}

RegKeyHandle NewHandle(RegistryKeyNode node) {
    auto owned = std::make_unique<RegistryKeyNode>(std::move(node));
    OpenHandles().insert(owned.get());
    return owned.release();
}

RegKeyHandle OpenRootSnapshot() {
    std::optional<MimeGlobDatabase> database = MimeGlobDatabase::Load();
    if (!database) {
        return nullptr;
    }
    RegistryKeyNode root;
    root.database = std::make_shared<const MimeGlobDatabase>(std::move(*database));
    return NewHandle(std::move(root));
}

} // namespace

RegKeyHandle ClassesRegistry::ClassesRoot() {
    return &predefinedRoot;
}

RegKeyHandle ClassesRegistry::OpenKey(RegKeyHandle parent, const std::string& subKey) {
    if (parent == ClassesRoot()) {
        RegKeyHandle root = OpenRootSnapshot();
        if (root == nullptr || subKey.empty()) {
            return root;
        }
        RegKeyHandle key = OpenKey(root, subKey);
        CloseKey(root);
        return key;
    }
    if (!IsHandleOpen(parent)) {
        return nullptr;
    }
    if (subKey.empty()) {
        return NewHandle(*parent);
    }
    // Extension keys have no sub-keys of their own in this mapping.
    if (!parent->extension.empty()) {
        return nullptr;
    }
    std::optional<std::string> type = parent->database->FindExtension(subKey);
    if (!type) {
        return nullptr;
    }
    return NewHandle(RegistryKeyNode{parent->database, subKey, std::move(*type)});
}

bool ClassesRegistry::QueryDefaultValue(RegKeyHandle parent, const std::string& subKey,
                                        std::string& value, std::size_t bufferSize) {
    RegKeyHandle key = OpenKey(parent, subKey);
    if (key == nullptr) {
        return false;
    }
    const bool fits = key->defaultValue.size() < bufferSize;
    if (fits) {
        value = key->defaultValue;
    }
    CloseKey(key);
    return fits;
}

bool ClassesRegistry::CloseKey(RegKeyHandle key) {
    if (key == ClassesRoot()) {
        return true;
    }
    if (OpenHandles().erase(key) == 0) {
        return false;
    }
    delete key;
    return true;
}

bool ClassesRegistry::IsHandleOpen(RegKeyHandle key) {
    return OpenHandles().count(key) != 0;
}

std::size_t ClassesRegistry::OpenHandleCount() {
    return OpenHandles().size();
}

} // namespace tolvex
