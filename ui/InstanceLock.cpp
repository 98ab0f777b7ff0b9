#include "ui/InstanceLock.h"

#include "app/StringTable.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav {
namespace {

// A folder in /tmp is shared with every user: use it only when it is a real folder of ours
// that nobody else can write to, so no one can plant or swap the lock file.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string InstanceLock::PrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return IsPrivateFolder(folder) ? folder : std::string{};
}

InstanceLock::InstanceLock(std::string path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock() {
    Release();
}

std::string InstanceLock::DefaultPath() {
    const std::string name(LoadString(IDS_APP_TITLE));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The base directory specification says relative paths are to be ignored.
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/" + name;
    }
    const std::string folder = PrivateFolder("/tmp/zuzozav-" + std::to_string(getuid()));
    return folder.empty() ? std::string{} : folder + "/" + name;
}

InstanceLock::Result InstanceLock::TryLock() {
    if (m_fd >= 0) {
        return Result::Acquired;
    }
    if (m_path.empty()) {
        return Result::Unavailable;
    }
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Result::Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (m_fd >= 0) {
        // The file stays: removing it could let a third start lock a fresh file while a
        // second one still holds the old, unlinked one.
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace zuzozav
