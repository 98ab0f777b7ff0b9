#include "platform/AtomicFileWriter.h"

#include "platform/DescriptorCalls.h"
#include "platform/DescriptorPath.h"
#include "platform/PendingFiles.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zuzozav {
namespace {

// Names tried before giving up on making a replacement file.
constexpr int kMaxNameTries = 100;
// Bytes of the target's name kept in the replacement's, so that the whole stays a name.
constexpr std::size_t kNameBytesKept = 200;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string procPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Opens again, with flags, the file that an O_PATH descriptor holds: the kernel checks
// the access as for any open, and no path is looked up again.
int reopen(int pathFd, int flags) {
    return ::open(procPathOf(pathFd).c_str(), flags | O_NOCTTY | O_CLOEXEC);
}

// A suffix nobody can guess: O_EXCL makes the creation safe, this makes it rarely collide.
std::string randomSuffix() {
    static constexpr char kChars[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[12];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(getpid()) << 20) ^
                            static_cast<unsigned long>(now.tv_sec);
        for (unsigned char& byte : bytes) {
            mix = mix * 6364136223846793005UL + 1442695040888963407UL;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string suffix;
    for (const unsigned char byte : bytes) {
        suffix += kChars[byte % (sizeof kChars - 1)];
    }
    return suffix;
}

std::string temporaryNameFor(const std::string& name) {
    return "." + name.substr(0, kNameBytesKept) + "." + randomSuffix();
}

bool hasCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// The mount a descriptor's file is on; 0 where the kernel does not tell.
unsigned long long mountOf(int fd, const char* name, int flags) {
    struct statx st {};
    if (statx(fd, name, flags, STATX_MNT_ID, &st) != 0 || (st.stx_mask & STATX_MNT_ID) == 0) {
        return 0;
    }
    return st.stx_mnt_id;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Abandon();
}

int AtomicFileWriter::fd() const {
    return m_method == Method::Rewrite ? m_rewrite.fd() : m_fd;
}

bool AtomicFileWriter::Open(const std::string& path) {
    Abandon();
    m_putInPlace = false;
    // A path naming a folder fails as creating it would (EISDIR), and so does "".
    if (path.empty() || path.back() == '/') {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            errno = EISDIR;
        }
        return false;
    }
    const int descriptor = DescriptorNamedBy(path);
    if (descriptor >= 0) {
        return openStream(descriptor);
    }
    // The kernel follows the links, with its own rules for links in shared folders.
    m_targetFd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (m_targetFd < 0) {
        return errno == ENOENT && openNew(path);
    }
    const bool opened = openExisting();
    if (!opened) {
        const int error = errno;
        Abandon();
        errno = error;
    }
    return opened;
}

bool AtomicFileWriter::openStream(int descriptor) {
    m_fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (m_fd < 0) {
        return false;
    }
    m_method = Method::Stream;
    return true;
}

bool AtomicFileWriter::openExisting() {
    if (fstat(m_targetFd, &m_old) != 0) {
        return false;
    }
    if (S_ISDIR(m_old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(m_old.st_mode)) {
        // A device or FIFO is written, never replaced.
        m_fd = reopen(m_targetFd, O_WRONLY);
        m_method = m_fd >= 0 ? Method::Stream : Method::None;
        return m_fd >= 0;
    }
    m_exists = true;
    // A file that may not be written is refused, with the reason opening it gives.
    const int probe = reopen(m_targetFd, O_WRONLY);
    if (probe < 0) {
        return false;
    }
    ::close(probe);
    if (findFolder() && !mustRewrite() && openReplacement()) {
        return true;
    }
    return openRewrite();
}

bool AtomicFileWriter::openNew(const std::string& path) {
    m_folder = folderOf(path);
    m_name = nameOf(path);
    m_folderFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat entry;
    const bool found =
        m_folderFd >= 0 && fstatat(m_folderFd, m_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (m_folderFd >= 0 && !found && errno != ENOENT) {
        // The name could not be looked up (an I/O error, no permission): that is the
        // reason, whatever the name holds.
    } else if (m_folderFd >= 0 && !found) {
        if (openReplacement()) {
            return true;
        }
    } else if (m_folderFd >= 0 && S_ISLNK(entry.st_mode)) {
        // A link to a file not there yet: the kernel makes that file (or refuses to), then
        // it is replaced like any other; it goes again if the export does not finish.
        const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (made >= 0) {
            ::close(made);
            CloseOnce(m_folderFd);
            m_targetFd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
            if (m_targetFd >= 0 && openExisting()) {
                m_madeEmpty = true;
                return true;
            }
        }
    } else if (m_folderFd >= 0) {
        errno = EEXIST; // made by someone else meanwhile
    }
    const int error = errno;
    Abandon();
    errno = error;
    return false;
}

// The folder that holds what the kernel opened, checked to hold it under that name.
bool AtomicFileWriter::findFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink(procPathOf(m_targetFd).c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/') {
        return false;
    }
    const std::string path(buffer, static_cast<std::size_t>(length));
    m_folder = folderOf(path);
    m_name = nameOf(path);
    m_folderFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat named;
    return m_folderFd >= 0 &&
           fstatat(m_folderFd, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(named, m_old);
}

// What a rename over the target would refuse or change.
bool AtomicFileWriter::mustRewrite() const {
    if (m_old.st_nlink > 1) {
        return true; // the other names keep seeing the new text
    }
    if (mountOf(m_targetFd, "", AT_EMPTY_PATH) != mountOf(m_folderFd, "", AT_EMPTY_PATH)) {
        return true; // a file mounted over the name cannot be renamed over (EBUSY)
    }
    struct stat folder;
    if (fstat(m_folderFd, &folder) != 0) {
        return true;
    }
    // In a sticky folder only the file's owner, the folder's owner or CAP_FOWNER may.
    const uid_t self = geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && m_old.st_uid != self && folder.st_uid != self &&
           !hasCapability(CAP_FOWNER);
}

bool AtomicFileWriter::openReplacement() {
    const bool made = (m_newFiles == NewFiles::Unnamed && openUnnamedReplacement()) ||
                      (m_fd < 0 && openNamedReplacement());
    if (!made) {
        return false;
    }
    m_method = Method::Replace;
    if (m_exists && !takesOldOwnerAndMode()) {
        // A replacement would change who may read the file: it is written in place instead.
        CloseOnce(m_fd);
        if (!m_named.empty()) {
            unlinkat(m_folderFd, m_named.c_str(), 0);
            releasePending();
        }
        m_method = Method::None;
        return false;
    }
    return true;
}

bool AtomicFileWriter::openUnnamedReplacement() {
    m_fd = openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Only a file system without unnamed files gets a named one; any other error stands.
    return m_fd >= 0;
}

bool AtomicFileWriter::openNamedReplacement() {
    if (m_newFiles == NewFiles::Unnamed && errno != EOPNOTSUPP && errno != EISDIR &&
        errno != EINVAL) {
        return false;
    }
    return makeNamed([this](const std::string& name) {
        m_fd = openat(m_folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                      0666);
        return m_fd >= 0;
    });
}

bool AtomicFileWriter::makeNamed(const std::function<bool(const std::string&)>& make) {
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const std::string name = temporaryNameFor(m_name);
        // Held before it exists, so that a signal arriving at any moment removes it.
        holdPending(name);
        if (make(name)) {
            m_named = name;
            return true;
        }
        const int error = errno;
        releasePending();
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// Gives the replacement the old file's owner, group and mode, then checks what it got: a
// set-group-id folder or a group the user is not in must not change them unnoticed.
bool AtomicFileWriter::takesOldOwnerAndMode() {
    struct stat now;
    if (fstat(m_fd, &now) != 0) {
        return false;
    }
    if ((now.st_uid != m_old.st_uid || now.st_gid != m_old.st_gid) &&
        fchown(m_fd, m_old.st_uid, m_old.st_gid) != 0) {
        return false;
    }
    if (fchmod(m_fd, m_old.st_mode & 07777) != 0 || fstat(m_fd, &now) != 0) {
        return false;
    }
    return now.st_uid == m_old.st_uid && now.st_gid == m_old.st_gid &&
           (now.st_mode & 07777) == (m_old.st_mode & 07777);
}

bool AtomicFileWriter::openRewrite() {
    int target = reopen(m_targetFd, O_WRONLY);
    const int reader = target < 0 ? -1 : reopen(m_targetFd, O_RDONLY);
    if (reader < 0) {
        // The old text cannot be kept aside, so it could not be put back: refused.
        const int error = errno;
        CloseOnce(target);
        errno = error;
        return false;
    }
    if (!m_rewrite.Open(target, reader)) {
        return false;
    }
    m_method = Method::Rewrite;
    return true;
}

bool AtomicFileWriter::Commit() {
    bool committed = false;
    switch (m_method) {
    case Method::None:
        errno = EBADF;
        return false;
    case Method::Stream:
        committed = commitStream();
        break;
    case Method::Rewrite:
        committed = m_rewrite.Commit();
        break;
    case Method::Replace:
        committed = commitReplacement();
        break;
    }
    const int error = errno;
    if (committed) {
        m_madeEmpty = false;
    }
    Abandon();
    errno = error;
    return committed;
}

bool AtomicFileWriter::commitStream() {
    // A failure that the disk reports only when the data reaches it counts too; a pipe or
    // a terminal cannot be flushed (EINVAL) and needs not be.
    struct stat st;
    const bool regular = fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool flushed = !regular || FlushedToDisk(m_fd);
    const int error = errno;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!flushed) {
        errno = error;
    }
    return flushed && closed;
}

bool AtomicFileWriter::commitReplacement() {
    if (!FlushedToDisk(m_fd)) {
        return false;
    }
    std::string temporaryName = m_named;
    if (m_named.empty() && !nameReplacement(temporaryName)) {
        return false;
    }
    if (::close(m_fd) != 0) {
        m_fd = -1;
        return false;
    }
    m_fd = -1;
    if (!temporaryName.empty() &&
        renameat(m_folderFd, temporaryName.c_str(), m_folderFd, m_name.c_str()) != 0) {
        return false;
    }
    m_named.clear();
    releasePending();
    // The rename reaches the disk with the folder; when it cannot, the text is in place
    // all the same, and the caller is told so.
    if (!flushFolder()) {
        m_putInPlace = true;
        return false;
    }
    return true;
}

// Gives the unnamed replacement a name: the target's own where there is none yet, else a
// temporary one that the rename then moves over the target.
bool AtomicFileWriter::nameReplacement(std::string& temporaryName) {
    const std::string source = procPathOf(m_fd);
    if (!m_exists &&
        linkat(AT_FDCWD, source.c_str(), m_folderFd, m_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporaryName.clear();
        return true;
    }
    const bool named = makeNamed([this, &source](const std::string& name) {
        return linkat(AT_FDCWD, source.c_str(), m_folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    temporaryName = m_named;
    return named;
}

bool AtomicFileWriter::flushFolder() {
    const int folder = openat(m_folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return true; // a folder that may not be read cannot be flushed by this user
    }
    const bool flushed = FlushedToDisk(folder);
    const int error = errno;
    ::close(folder);
    errno = error;
    return flushed;
}

void AtomicFileWriter::Abandon() {
    m_rewrite.Abandon();
    CloseOnce(m_fd);
    if (!m_named.empty()) {
        unlinkat(m_folderFd, m_named.c_str(), 0);
        m_named.clear();
    }
    releasePending();
    if (m_madeEmpty) {
        // The file that a link's target got for this export goes, if nobody wrote to it.
        struct stat now;
        if (fstatat(m_folderFd, m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(now, m_old) && now.st_size == 0) {
            unlinkat(m_folderFd, m_name.c_str(), 0);
        }
        m_madeEmpty = false;
    }
    CloseOnce(m_targetFd);
    CloseOnce(m_folderFd);
    m_method = Method::None;
    m_exists = false;
}

void AtomicFileWriter::holdPending(const std::string& name) {
    releasePending();
    m_pendingSlot = PendingFiles::Add(joined(m_folder, name));
}

void AtomicFileWriter::releasePending() {
    PendingFiles::Release(m_pendingSlot);
    m_pendingSlot = -1;
}

} // namespace zuzozav
