/*
 * Maps an error number to the reason shown for something a walk left out: the two walk errors get
 * string-table texts, and any other number gets the system's strerror text.
 */
#include "catalogue/UnreadableReason.h"

#include "app/StringTable.h"
#include "platform/FileSystemPort.h"

#include <cstring>

namespace zuzozav {

std::string UnreadableReason(int error) {
    switch (error) {
    case kErrorFolderReplaced:
        return std::string(LoadString(IDS_REASON_FOLDER_REPLACED));
    case kErrorFileSystemLoop:
        return std::string(LoadString(IDS_REASON_FILE_SYSTEM_LOOP));
    // Any other number is taken as a system error number; strerror's text is copied into the
    // returned string.
    default:
        return std::strerror(error);
    }
}

} // namespace zuzozav
