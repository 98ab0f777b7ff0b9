/*
 * Supplies FolderEnumeration's default batch description: each name goes through describe() in
 * turn, and only successes are copied into the caller's descriptions.
 */
#include "platform/FileSystemPort.h"

namespace zuzozav {

void FolderEnumeration::describeAll(std::size_t count, const char* const* names,
                                    const EntryType* types, EntryDescription* descriptions,
                                    int* errors) const {
    DirectoryEntry entry;
    std::string name;
    for (std::size_t i = 0; i < count; ++i) {
        name.assign(names[i]);
        errors[i] = describe(name, types[i], entry);
        if (errors[i] == 0) {
            // A failed entry leaves descriptions[i] as it was, so errors[i] alone tells the caller
            // whether it holds a description.
            descriptions[i] = DescriptionOf(entry);
        }
    }
}

} // namespace zuzozav
