#include "library/LibraryFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav {

std::string LibraryFiles::SqliteName(const std::string& path) {
    return !path.empty() && path.front() == '/' ? path : "./" + path;
}

void LibraryFiles::CreateDatabase(const std::string& path) {
    // O_EXCL: a file another process has just made, or a link, is never touched.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return;
    }
    // The umask may have taken bits away (0277 would leave the owner unable to write).
    fchmod(fd, kFileMode);
    close(fd);
}

bool LibraryFiles::CreateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), kFolderMode) != 0) {
        return errno == EEXIST;
    }
    chmod(folder.c_str(), kFolderMode);
    return true;
}

} // namespace zuzozav
